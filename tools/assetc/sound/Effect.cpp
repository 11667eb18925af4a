/*
 * Turns a recipe into PCM by rendering each layer as mono voices and adding them into one shared
 * buffer, which is finished once at the end. In a looping sound, a layer that qualifies as a bed
 * is rendered once, longer than the loop, and folded into it; other layers go through
 * `placements`, which decides where and how each copy sounds. Randomness comes from seeds in the
 * recipe, so the order of draws is part of the result.
 */
#include "tools/assetc/sound/Effect.h"

#include <cmath>

#include "tools/assetc/sound/Mix.h"
#include "tools/assetc/sound/Voice.h"

namespace assetc::sound {

namespace {

// How much longer than a loop a bed is rendered: the overhang crossfaded
// into the start, and the warm-up dropped before it so filters have settled.
constexpr double BED_OVERHANG = 0.25;
constexpr double BED_WARMUP = 0.25;

struct Placement {
    double time;
    double pitch;
    double gain;
    double pan;
};

std::vector<Placement> placements(const LayerDef& layer, double length, bool loop, Random& rng) {
    std::vector<Placement> out;
    auto jitter = [&](double t) {
        Placement p;
        p.time = t + layer.spreadTime * rng.bipolar();
        // The spread is in semitones: 12 with a draw of 1 gives a factor of 2, an octave up.
        p.pitch = std::pow(2.0, layer.spreadPitch * rng.bipolar() / 12.0);
        p.gain = dbToGain(-layer.spreadGainDb * rng.uniform());
        p.pan = layer.pan + layer.spreadPan * rng.bipolar();
        // A loop keeps negative times because `addVoice` wraps them to the end of the period. A
        // one-shot would lose the start of the voice, so its time is held at 0.
        if (!loop) {
            p.time = std::max(0.0, p.time);
        }
        return p;
    };
    if (layer.scatterCount > 0) {
        // Stratified: one copy in each equal slice of the time span, so a
        // scattered texture never bunches up or leaves long gaps.
        const double span = length - layer.at;
        for (int k = 0; k < layer.scatterCount; ++k) {
            const double slice = span / layer.scatterCount;
            out.push_back(jitter(layer.at + slice * (k + rng.uniform())));
        }
    } else {
        for (int k = 0; k < layer.repeatCount; ++k) {
            out.push_back(jitter(layer.at + k * layer.repeatInterval));
        }
    }
    return out;
}

} // namespace

bool isLoopBed(const LayerDef& layer) {
    return layer.at == 0.0 && layer.dur < 0.0 && layer.repeatCount == 1 && layer.scatterCount == 0;
}

Audio renderSound(const SoundDef& sound) {
    Audio audio;
    audio.channels = sound.channels;
    const size_t frames = static_cast<size_t>(std::llround(sound.length * SAMPLE_RATE));
    audio.samples.assign(frames * static_cast<size_t>(sound.channels), 0.0f);

    for (size_t li = 0; li < sound.layers.size(); ++li) {
        const LayerDef& layer = sound.layers[li];
        // The layer's index is part of its seed, so moving a layer changes how it sounds, while
        // extra draws in one layer leave the others alone.
        const uint32_t layerSeed = mixSeed(sound.seed, static_cast<uint32_t>(li), static_cast<uint32_t>(sound.variant));
        Random rng(layerSeed);

        if (sound.loop && isLoopBed(layer)) {
            Trigger tr;
            const size_t warm = static_cast<size_t>(BED_WARMUP * SAMPLE_RATE);
            const size_t over = static_cast<size_t>(BED_OVERHANG * SAMPLE_RATE);
            tr.length = static_cast<double>(frames + warm + over) / SAMPLE_RATE;
            tr.gain = 1.0;
            tr.seed = mixSeed(layerSeed, 1);
            tr.period = sound.length;
            tr.envelope = false;
            std::vector<float> raw = renderVoice(layer, tr);
            // With the warm-up cut off, `frames + over` samples remain; the surplus is what
            // `foldLoopBed` blends into the start.
            std::vector<float> bed(raw.begin() + static_cast<long>(warm), raw.end());
            addVoice(audio, foldLoopBed(bed, frames), 0, layer.pan, true);
            continue;
        }

        const double available = sound.length - layer.at;
        for (const Placement& p : placements(layer, sound.length, sound.loop, rng)) {
            Trigger tr;
            tr.length = layer.dur > 0.0 ? layer.dur : (sound.loop ? sound.length : available);
            tr.pitch = p.pitch;
            tr.gain = p.gain;
            tr.seed = rng.next();
            const std::vector<float> voice = renderVoice(layer, tr);
            addVoice(audio, voice, std::lround(p.time * SAMPLE_RATE), p.pan, sound.loop);
        }
    }

    finishAs(audio, sound);
    return audio;
}

} // namespace assetc::sound
