#pragma once
// Putting voices into a sound and finishing it: panning, circular mixing
// for loops, DC removal, level, a soft limiter and edge fades.

#include <optional>
#include <vector>

#include "tools/assetc/sound/Dsp.h"

namespace assetc::sound {

// Adds a mono voice at `startFrame` (may be negative) with constant-power
// panning (-1 left .. 1 right; ignored in mono). With `wrap` the audio is one
// period of a loop and samples past either end continue at the other end;
// otherwise they are dropped.
void addVoice(Audio& audio, const std::vector<float>& voice, long startFrame, double pan, bool wrap);

// Folds a bed rendered `extra` frames longer than the loop into one period:
// the extra frames are crossfaded into the start, so the end of the period
// runs on into its beginning without a seam.
std::vector<float> foldLoopBed(const std::vector<float>& bed, size_t period);

struct FinishSettings {
    bool loop = false;
    std::optional<double> peakDb;     // normalise the peak to this level
    std::optional<double> loudnessDb; // or the RMS level to this one
    double fadeIn = 0.0;
    double fadeOut = 0.0;
};

// DC removal, level, soft limiting below full scale and (for sounds that do
// not loop) fades at both ends. Loops keep their join: DC is removed as the
// mean and nothing is faded.
void finish(Audio& audio, const FinishSettings& settings);

// The last steps of every rendered file: the room of `def` (a sound or a
// song recipe, which name these settings alike), then `finish` with its
// levels, fades and loop flag.
template <class Def>
void finishAs(Audio& audio, const Def& def) {
    if (def.reverbMix > 0.0) {
        Reverb room(def.reverbSize, 0.5);
        room.apply(audio, def.reverbMix, def.loop);
    }
    FinishSettings settings;
    settings.loop = def.loop;
    settings.peakDb = def.peakDb;
    settings.loudnessDb = def.loudnessDb;
    settings.fadeIn = def.fadeIn;
    settings.fadeOut = def.fadeOut;
    finish(audio, settings);
}

// Largest absolute sample.
double peakOf(const Audio& audio);
// Root mean square over all samples.
double rmsOf(const Audio& audio);

// Multiplies every sample by `gain`.
void applyGain(Audio& audio, double gain);

// The level above which the limiter starts to bend, and the level it never
// reaches (both linear).
constexpr double LIMIT_KNEE = 0.7;
constexpr double LIMIT_CEILING = 0.89; // about -1 dBFS

} // namespace assetc::sound
