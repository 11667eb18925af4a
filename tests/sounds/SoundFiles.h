#pragma once
// What the sound tests know about the compiled asset tree: every sound name
// the game plays, where the files are, and the decoded sounds (read once
// with libvorbisfile and kept for the whole test binary).

#include <optional>
#include <string>
#include <vector>

namespace sound_tests {

// Every sound the game plays, by its full name.
const std::vector<std::string>& gameSoundNames();
// The sounds the game plays looped.
const std::vector<std::string>& loopedSoundNames();
bool isLooped(const std::string& name);

// $VELMORA_ASSETS (the compiled tree of this build).
std::string assetsDir();
// The locale table: the compiled copy, else the source file.
std::string localePath();
// The text of a compiled asset as the game reads it: the plain file, or its
// enciphered twin name + ".x" deciphered. Empty when neither is readable.
std::string readShippedText(const std::string& path);

struct Pcm {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples; // interleaved
    std::vector<float> mono;    // channels averaged
    double seconds() const { return rate > 0 ? static_cast<double>(mono.size()) / rate : 0.0; }
};

// The decoded sounds/<name>.ogg, or null when it is missing or does not
// decode.
const Pcm* decodedSound(const std::string& name);

// Decodes any OGG Vorbis file.
std::optional<Pcm> decodeOggFile(const std::string& path);

double peakOf(const std::vector<float>& x);
double rmsOf(const std::vector<float>& x);
double toDb(double linear);
// A brightness measure in hertz: the RMS frequency of the signal,
// rate / 2π × sqrt(mean(dx²) / mean(x²)).
double brightnessHz(const Pcm& pcm);

} // namespace sound_tests
