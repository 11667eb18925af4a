#pragma once
// The sound recipe format (see assets/sounds/README.md): the parsed form of a
// recipe file and the parser that reports the first fault with file and line.
//
// A recipe file holds three kinds of blocks:
//   sound NAME...  an effect made of layers; several names are variants that
//                  pick their own value from "a|b|c" numbers
//   patch NAME     an instrument for songs, made of layers
//   song NAME      a piece for the sequencer: key, tempo, chords, a form and
//                  parts played by patches
// All times are in seconds, frequencies in hertz, levels in decibels.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/assetc/sound/Diagnostic.h"

namespace assetc::sound {

enum class Wave { Sine, Triangle, Saw, Square, Noise, Pink, Brown, Pluck, Crackle };

// A value that stays put or glides from `from` to `to` over `time` seconds
// (time < 0: over the whole layer), exponentially or linearly.
struct Ramp {
    double from = 0.0;
    double to = 0.0;
    double time = -1.0;
    bool gliding = false;
    bool exponential = true;

    static Ramp constant(double value) { return Ramp{value, value, -1.0, false, true}; }
    // The value `t` seconds into a layer that lasts `length` seconds.
    double at(double t, double length) const;
};

enum class FilterType { Lowpass, Highpass, Bandpass };

struct FilterDef {
    FilterType type = FilterType::Lowpass;
    Ramp cutoff = Ramp::constant(1000.0);
    double q = 0.707;
};

// One voice of a sound or patch. A layer is triggered once at `at`, or
// `repeat` times `interval` apart, or `scatter` times at random moments.
struct LayerDef {
    int line = 0;
    Wave wave = Wave::Sine;
    double at = 0.0;
    double dur = -1.0; // < 0: to the end of the sound (or the note)
    Ramp freq = Ramp::constant(440.0);
    bool ratio = false; // in patches: freq is a multiple of the note
    double attack = 0.002;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.01;
    double curve = 2.0; // exponent of the decay and release shapes
    double gainDb = 0.0;
    double pan = 0.0; // -1 left .. 1 right (stereo sounds and songs)
    std::vector<FilterDef> filters;
    double vibratoRate = 0.0, vibratoDepth = 0.0; // hertz, semitones
    double tremoloRate = 0.0, tremoloDepth = 0.0; // hertz, 0..1
    double fmRatio = 0.0, fmIndex = 0.0, fmDecay = 0.0;
    double width = 0.5;                           // pulse width of the square wave
    double brightness = 0.5;                      // pluck: 0 dull .. 1 bright
    double density = 30.0;                        // crackle: clicks per second
    double detune = 0.0;                          // cents of a second, detuned copy (0: none)
    std::vector<double> harmonics;                // sine: amplitudes of partials 1, 2, 3, ...
    double driftRate = 0.0, driftDepth = 0.0;     // slow random level change
    double wobbleRate = 0.0, wobbleOctaves = 0.0; // slow random filter change
    int repeatCount = 1;
    double repeatInterval = 0.0;
    int scatterCount = 0;
    double spreadPitch = 0.0, spreadGainDb = 0.0, spreadTime = 0.0, spreadPan = 0.0;
};

struct SoundDef {
    int line = 0;
    std::string name;
    int variant = 0;
    double length = 0.0;
    bool loop = false;
    int channels = 1;
    std::optional<double> peakDb;
    std::optional<double> loudnessDb;
    uint32_t seed = 1;
    double reverbMix = 0.0, reverbSize = 0.5;
    double fadeIn = 0.0015, fadeOut = 0.02;
    double quality = 0.4;
    std::vector<LayerDef> layers;
};

struct PatchDef {
    int line = 0;
    std::string name;
    double gainDb = 0.0;
    std::vector<LayerDef> layers;
};

enum class Mode { Major, Minor, Dorian, Mixolydian, Lydian };

struct ChordDef {
    int degree = 1;             // 1..7 in the key's scale
    int accidental = 0;         // -1 flat, +1 sharp
    std::vector<int> intervals; // semitones above the root, root included
};

// A generated part: what it plays comes from its role and the chords.
struct PartDef {
    int line = 0;
    std::string role; // pad, bass, melody, arp, chime, kick, snare, hat
    std::string patch;
    std::vector<std::string> styles;
    double gainDb = 0.0;
    double pan = 0.0;
    int octave = 4;
    double density = 1.0;
    uint32_t seed = 0;
};

struct NoteDef {
    std::vector<int> midi; // empty: a rest
    double beats = 1.0;
    double velocity = 1.0;
};

// A part written out note by note.
struct LineDef {
    int line = 0;
    std::string patch;
    double gainDb = 0.0;
    double pan = 0.0;
    double startBeat = 0.0;
    std::vector<NoteDef> notes;
};

struct SectionDef {
    std::string style;
    int bars = 0;
};

struct SongDef {
    int line = 0;
    std::string name;
    std::optional<double> length; // seconds; default: the form's length
    double tempo = 100.0;
    int meter = 4;
    int tonic = 0; // pitch class, 0 = C
    Mode mode = Mode::Major;
    uint32_t seed = 1;
    double offset = 0.0; // where bar 0 begins
    bool loop = false;
    int channels = 2;
    std::optional<double> peakDb;
    std::optional<double> loudnessDb;
    double reverbMix = 0.0, reverbSize = 0.5;
    double swing = 0.0;
    double fadeIn = 0.005, fadeOut = 0.5;
    double quality = 0.3;
    std::map<std::string, std::vector<ChordDef>> progressions;
    std::vector<SectionDef> form;
    std::vector<PartDef> parts;
    std::vector<LineDef> lines;
};

struct RecipeFile {
    std::string file;
    std::vector<SoundDef> sounds; // one entry per variant
    std::map<std::string, PatchDef> patches;
    std::vector<SongDef> songs;

    // Every sound name the file produces, in file order.
    std::vector<std::string> names() const;
};

// Parses a recipe. On the first fault returns nothing and fills `error`
// with the file name, the line and what is wrong.
std::optional<RecipeFile> parseRecipe(const std::string& text, const std::string& fileName, Diagnostic& error);

// The longest sound name the game reads from its metadata.
constexpr size_t MAX_SOUND_NAME = 63;
// True for names of lower-case ASCII letters, digits and '_', 1..63 bytes.
bool isValidSoundName(const std::string& name);

// MIDI note number to hertz (69 = A4 = 440 Hz).
double midiToHz(double midi);

} // namespace assetc::sound
