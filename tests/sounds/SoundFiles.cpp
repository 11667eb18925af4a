/*
 * Finds the compiled asset tree, decodes its sounds and measures them for the asset tests. A name
 * from the fixed lists goes to decodedSound, which builds a path under assetsDir, has
 * decodeOggFile read the whole stream through libvorbisfile, and keeps the outcome in a map that
 * lives as long as the process. The measuring functions hold no state and work on plain float
 * vectors or on the mono mix. Text assets take a separate way through readShippedText, which can
 * fall back to an enciphered twin.
 */
#include "sounds/SoundFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vorbis/vorbisfile.h>

#include "core/Xxtea.h"

#ifndef VELMORA_SOUNDC
#error                                                                                                                 \
    "tests/sounds is wired up by tools/assetc/sound/CMakeLists.txt: add add_subdirectory(sound) to tools/assetc/CMakeLists.txt"
#endif

namespace sound_tests {

// The metadata test uses this list both ways: a name without a row fails, and so does a row whose
// name is not here. A name with a digit after its last underscore also joins a family whose takes
// are compared pair by pair. The reference must be to one static vector, since callers take
// begin() and end() from two separate calls.
const std::vector<std::string>& gameSoundNames() {
    static const std::vector<std::string> names = {"character_fly",
                                                   "character_slide_0",
                                                   "character_slide_1",
                                                   "character_slide_dive_0",
                                                   "character_slide_dive_1",
                                                   "character_swoosh_0",
                                                   "character_swoosh_1",
                                                   "character_swoosh_2",
                                                   "character_swoosh_3",
                                                   "character_jump_0",
                                                   "character_jump_1",
                                                   "character_jump_2",
                                                   "character_bounce_0",
                                                   "character_bounce_1",
                                                   "character_bounce_2",
                                                   "character_crash",
                                                   "character_die",
                                                   "fireflies_attach",
                                                   "firefly_dismiss_0",
                                                   "firefly_dismiss_1",
                                                   "firefly_dismiss_2",
                                                   "firefly_collect_0",
                                                   "firefly_collect_1",
                                                   "firefly_collect_2",
                                                   "firefly_collect_3",
                                                   "berry_collect_0",
                                                   "berry_collect_1",
                                                   "berry_collect_2",
                                                   "life_collect",
                                                   "obstacle_bear_sleep",
                                                   "obstacle_boar_sleep",
                                                   "obstacle_wolf_sleep",
                                                   "obstacle_bear_hit",
                                                   "obstacle_boar_hit",
                                                   "obstacle_wolf_hit",
                                                   "music_spring",
                                                   "music_summer",
                                                   "music_fall",
                                                   "music_winter",
                                                   "music_spring_intro",
                                                   "music_summer_intro",
                                                   "music_fall_intro",
                                                   "music_winter_intro",
                                                   "ambient_day",
                                                   "ambient_night",
                                                   "ambient_winter",
                                                   "jingle_pause",
                                                   "button_back",
                                                   "button_normal",
                                                   "button_alt",
                                                   "button_cash",
                                                   "popup",
                                                   "game_over_popup",
                                                   "game_over_popup_highscore",
                                                   "game_over_popup_counter_0",
                                                   "game_over_popup_counter_1",
                                                   "game_over_popup_counter_2",
                                                   "game_over_popup_counter_3",
                                                   "game_over_popup_boar",
                                                   "game_over_popup_bear",
                                                   "game_over_popup_wolf",
                                                   "game_over_countdown",
                                                   "music_intro",
                                                   "intro_buttons",
                                                   "shop_buttons"};
    return names;
}

// A name here is tested for a clean join instead of quiet ends. Each one must also stand in
// gameSoundNames, because the one-shots are what isLooped leaves over from that list.
const std::vector<std::string>& loopedSoundNames() {
    static const std::vector<std::string> names = {"character_fly",
                                                   "character_slide_0",
                                                   "character_slide_1",
                                                   "character_slide_dive_0",
                                                   "character_slide_dive_1",
                                                   "obstacle_bear_sleep",
                                                   "obstacle_boar_sleep",
                                                   "obstacle_wolf_sleep",
                                                   "ambient_day",
                                                   "ambient_night",
                                                   "ambient_winter",
                                                   "jingle_pause",
                                                   "music_intro"};
    return names;
}

// The whole name must match, so "character_slide_0" is looped but "character_slide" is not. An
// unknown name counts as not looped.
bool isLooped(const std::string& name) {
    const auto& l = loopedSoundNames();
    return std::find(l.begin(), l.end(), name) != l.end();
}

// There is no slash at the end, so callers add "/sounds/..." themselves. The default is relative
// to the working directory of the test run.
std::string assetsDir() {
    const char* dir = std::getenv("VELMORA_ASSETS");
    return dir ? dir : "build/assets";
}

std::string readShippedText(const std::string& path) {
    // Binary mode keeps cipher bytes and line feeds as they are on disk. A file that does not open
    // gives an empty string, not an error.
    auto slurp = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The plain file wins when both forms exist; the cipher is read only in its absence.
    if (std::filesystem::exists(path)) return slurp(path);
    const std::string cipher = slurp(path + ".x");
    const auto plain =
        Xxtea::decrypt(reinterpret_cast<const std::uint8_t*>(cipher.data()), cipher.size(), Xxtea::fileKey());
    // A failed decryption ends as an empty string, so callers need to test only for emptiness.
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

std::string localePath() {
    const std::string compiled = assetsDir() + "/data/locale.csv";
    // Either form counts as present, but the path is returned without ".x" because readShippedText
    // adds that suffix itself.
    if (std::filesystem::exists(compiled) || std::filesystem::exists(compiled + ".x")) {
        return compiled;
    }
    const char* src = std::getenv("VELMORA_SOURCE_DIR");
    return std::string(src ? src : ".") + "/assets/data/locale.csv";
}

// Gives the whole stream or nothing: an error halfway also discards the samples gathered so far.
std::optional<Pcm> decodeOggFile(const std::string& path) {
    OggVorbis_File vf;
    // A failed open leaves nothing to release, so this return has no ov_clear; each later exit
    // needs one.
    if (ov_fopen(path.c_str(), &vf) != 0) {
        return std::nullopt;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    Pcm pcm;
    pcm.channels = info ? info->channels : 0;
    pcm.rate = info ? info->rate : 0;
    // The mono mix divides by the channel count, so zero, which also stands for missing info, must
    // not get past here.
    if (pcm.channels < 1) {
        ov_clear(&vf);
        return std::nullopt;
    }
    int section = 0;
    for (;;) {
        float** data = nullptr;
        // The count is in frames per channel and may be below 4096 before the end, so only 0 ends
        // the loop. The buffers behind data belong to vf and last only until the next read, which
        // is why the samples are copied out.
        const long n = ov_read_float(&vf, &data, 4096, &section);
        if (n == 0) {
            break;
        }
        // Even a gap in the data, which libvorbisfile reports as a negative count and could read
        // past, fails the file.
        if (n < 0) {
            ov_clear(&vf);
            return std::nullopt;
        }
        // A stereo frame of 0.2 and 0.4 adds both values to samples and 0.3 to mono, so samples
        // stays channels times as long as mono. Opposite channels cancel in mono.
        for (long i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int ch = 0; ch < pcm.channels; ++ch) {
                pcm.samples.push_back(data[ch][i]);
                sum += data[ch][i];
            }
            pcm.mono.push_back(sum / static_cast<float>(pcm.channels));
        }
    }
    ov_clear(&vf);
    return pcm;
}

// The cache owns the result, and the pointer stays valid as the map grows. A failure is stored as
// null, so a bad file is tried only once. The map has no lock; keep calls on one thread.
const Pcm* decodedSound(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Pcm>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::optional<Pcm> pcm = decodeOggFile(assetsDir() + "/sounds/" + name + ".ogg");
        it = cache.emplace(name, pcm ? std::make_unique<Pcm>(std::move(*pcm)) : nullptr).first;
    }
    return it->second.get();
}

double peakOf(const std::vector<float>& x) {
    double p = 0.0;
    for (float s : x) {
        p = std::max(p, static_cast<double>(std::fabs(s)));
    }
    return p;
}

// Interleaved channels share one average: with one of two equally loud channels silent, the result
// drops by 3 dB.
double rmsOf(const std::vector<float>& x) {
    if (x.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (float s : x) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The floor turns silence into -240 dB instead of minus infinity. An amplitude of 0.5 gives about
// -6.02 dB.
double toDb(double linear) { return 20.0 * std::log10(std::max(linear, 1e-12)); }

// Steps between neighbouring samples grow with frequency. A 441 Hz sine at 44100 Hz has a
// step-to-level ratio of 0.0628, and times 44100 / 2π that gives about 441. High tones read low,
// 11025 Hz as about 9926, so compare results rather than take them as exact pitch. Silence gives
// 0.
double brightnessHz(const Pcm& pcm) {
    double e = 0.0, d = 0.0;
    for (size_t i = 1; i < pcm.mono.size(); ++i) {
        const double x = pcm.mono[i];
        const double dx = x - pcm.mono[i - 1];
        e += x * x;
        d += dx * dx;
    }
    return e > 0.0 ? pcm.rate / (2.0 * M_PI) * std::sqrt(d / e) : 0.0;
}

} // namespace sound_tests
