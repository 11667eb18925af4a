// The compiled sounds as the game receives them: every sound it plays is in
// the metadata with its true length, decodes, and sounds like it should (no
// clipping, no offset, no clicks at the ends, loops that join, levels that
// suit its purpose, variants that are not copies).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sounds/SoundFiles.h"

using namespace sound_tests;

namespace {

// name -> milliseconds, as the game's metadata reader would register them.
std::map<std::string, long> metadata() {
    std::map<std::string, long> out;
    std::istringstream in(readShippedText(assetsDir() + "/sounds/metadata.csv"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t semi = line.find(';');
        if (semi != std::string::npos) {
            out[line.substr(0, semi)] = std::atol(line.c_str() + semi + 1);
        }
    }
    return out;
}

std::vector<std::string> oneShotNames() {
    std::vector<std::string> out;
    for (const std::string& n : gameSoundNames()) {
        if (!isLooped(n)) {
            out.push_back(n);
        }
    }
    return out;
}

double windowRms(const std::vector<float>& x, long from, long to) {
    const long n = static_cast<long>(x.size());
    double sum = 0.0;
    for (long i = from; i < to; ++i) {
        const double v = x[static_cast<size_t>(((i % n) + n) % n)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(std::max(1L, to - from)));
}

} // namespace

// --- The metadata ----------------------------------------------------------

TEST(SoundMetadata, ListsEverySoundTheGamePlaysWithItsDecodedLength) {
    const auto meta = metadata();
    for (const std::string& name : gameSoundNames()) {
        SCOPED_TRACE(name);
        auto it = meta.find(name);
        ASSERT_NE(it, meta.end()) << "not in sounds/metadata.csv";
        const Pcm* pcm = decodedSound(name);
        ASSERT_NE(pcm, nullptr) << "sounds/" << name << ".ogg is missing or does not decode";
        EXPECT_EQ(pcm->rate, 44100);
        EXPECT_NEAR(pcm->seconds() * 1000.0, static_cast<double>(it->second), 50.0);
    }
}

TEST(SoundMetadata, IsWrittenInTheFormatTheGameReads) {
    const std::string text = readShippedText(assetsDir() + "/sounds/metadata.csv");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the game drops a last line without a line feed";
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string line;
    const std::set<std::string> known(gameSoundNames().begin(), gameSoundNames().end());
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        const size_t semi = line.find(';');
        ASSERT_NE(semi, std::string::npos);
        EXPECT_EQ(line.find(';', semi + 1), std::string::npos) << "exactly one ';' per line";
        const std::string name = line.substr(0, semi);
        const std::string ms = line.substr(semi + 1);
        EXPECT_LE(name.size(), 63u);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; }));
        EXPECT_FALSE(ms.empty());
        EXPECT_LE(ms.size(), 11u);
        EXPECT_TRUE(std::all_of(ms.begin(), ms.end(), [](char c) { return c >= '0' && c <= '9'; }));
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        EXPECT_TRUE(known.count(name)) << "a sound the game never plays (a misspelt name?)";
    }
}

TEST(SoundMetadata, MusicTracksCoverADayOfTheRun) {
    // The run seeks a season track to 1 s + the day's fraction × 90 s; the
    // intro track reaches its first midnight after 59.1 s.
    for (const char* season : {"spring", "summer", "fall", "winter"}) {
        const Pcm* track = decodedSound(std::string("music_") + season);
        const Pcm* intro = decodedSound(std::string("music_") + season + "_intro");
        ASSERT_TRUE(track && intro) << season;
        EXPECT_GE(track->seconds(), 91.0) << season;
        EXPECT_GE(intro->seconds(), 60.0) << season;
    }
    const Pcm* menu = decodedSound("music_intro");
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->seconds(), 60.0);
}

// --- Sound quality ------------------------------------------------------------

TEST(SoundQuality, NothingClipsOrCarriesAnOffset) {
    for (const std::string& name : gameSoundNames()) {
        SCOPED_TRACE(name);
        const Pcm* pcm = decodedSound(name);
        ASSERT_NE(pcm, nullptr);
        EXPECT_LT(peakOf(pcm->samples), 0.98);
        for (int ch = 0; ch < pcm->channels; ++ch) {
            double mean = 0.0;
            for (size_t i = static_cast<size_t>(ch); i < pcm->samples.size(); i += static_cast<size_t>(pcm->channels)) {
                mean += pcm->samples[i];
            }
            mean /= static_cast<double>(pcm->mono.size());
            EXPECT_LT(std::fabs(mean), 0.005) << "channel " << ch;
        }
    }
}

TEST(SoundQuality, OneShotsStartAndEndWithoutAClick) {
    for (const std::string& name : oneShotNames()) {
        SCOPED_TRACE(name);
        const Pcm* pcm = decodedSound(name);
        ASSERT_NE(pcm, nullptr);
        const size_t n = pcm->mono.size();
        const size_t head = static_cast<size_t>(pcm->rate / 4000); // 0.25 ms
        const size_t tail = static_cast<size_t>(pcm->rate / 1000); // 1 ms
        ASSERT_GT(n, head + tail);
        const std::vector<float> first(pcm->samples.begin(),
                                       pcm->samples.begin() + static_cast<long>(head * pcm->channels));
        const std::vector<float> last(pcm->samples.end() - static_cast<long>(tail * pcm->channels), pcm->samples.end());
        EXPECT_LT(peakOf(first), 0.1);
        EXPECT_LT(peakOf(last), 0.03);
    }
}

TEST(SoundQuality, LoopsJoinTheirStartWithoutAStepOrAGap) {
    for (const std::string& name : loopedSoundNames()) {
        SCOPED_TRACE(name);
        const Pcm* pcm = decodedSound(name);
        ASSERT_NE(pcm, nullptr);
        const std::vector<float>& x = pcm->mono;
        const long n = static_cast<long>(x.size());
        // A step: the jump from the last sample to the first against the
        // jumps inside the sound.
        std::vector<float> steps;
        for (long i = 1; i < n; ++i) {
            steps.push_back(std::fabs(x[static_cast<size_t>(i)] - x[static_cast<size_t>(i - 1)]));
        }
        std::sort(steps.begin(), steps.end());
        const double typical = steps[static_cast<size_t>(static_cast<double>(steps.size()) * 0.999)];
        EXPECT_LE(std::fabs(x.front() - x.back()), std::max(typical, 0.01));
        // A gap: a loop faded out at its end or in at its start is quiet
        // right at the join while the sound around it is not.
        const long ms = pcm->rate / 1000;
        const double context = std::min(windowRms(x, n - 60 * ms, n - 10 * ms), windowRms(x, 10 * ms, 60 * ms));
        if (context > 0.003) {
            EXPECT_GE(windowRms(x, n - 5 * ms, n), 0.2 * context) << "the end fades out";
            EXPECT_GE(windowRms(x, 0, 5 * ms), 0.2 * context) << "the start fades in";
        }
    }
}

TEST(SoundQuality, LevelsSuitEachPurpose) {
    struct Range {
        const char* what;
        std::vector<std::string> names;
        double minRmsDb, maxRmsDb;
    };
    const std::vector<Range> ranges = {
        {"music",
         {"music_spring", "music_summer", "music_fall", "music_winter", "music_spring_intro", "music_summer_intro",
          "music_fall_intro", "music_winter_intro", "music_intro"},
         -24,
         -16},
        {"ambience under the music", {"ambient_day", "ambient_night", "ambient_winter"}, -34, -25},
        {"the creature's loops",
         {"character_fly", "character_slide_0", "character_slide_1", "character_slide_dive_0",
          "character_slide_dive_1"},
         -30,
         -18},
        {"the pause loop", {"jingle_pause"}, -28, -18},
    };
    for (const Range& r : ranges) {
        for (const std::string& name : r.names) {
            SCOPED_TRACE(std::string(r.what) + ": " + name);
            const Pcm* pcm = decodedSound(name);
            ASSERT_NE(pcm, nullptr);
            const double rms = toDb(rmsOf(pcm->samples));
            EXPECT_GE(rms, r.minRmsDb);
            EXPECT_LE(rms, r.maxRmsDb);
        }
    }
    // Button clicks are short and soft; every other effect is clearly heard.
    for (const char* name : {"button_normal", "button_alt", "button_back"}) {
        const Pcm* pcm = decodedSound(name);
        ASSERT_NE(pcm, nullptr);
        EXPECT_LE(toDb(peakOf(pcm->samples)), -6.0) << name;
        EXPECT_LE(pcm->seconds(), 0.25) << name;
    }
    for (const std::string& name : gameSoundNames()) {
        const Pcm* pcm = decodedSound(name);
        ASSERT_NE(pcm, nullptr);
        EXPECT_GE(toDb(peakOf(pcm->samples)), -16.0) << name << " is nearly silent";
    }
}

TEST(SoundQuality, NumberedVariantsAreDifferentTakes) {
    std::map<std::string, std::vector<std::string>> families;
    for (const std::string& name : gameSoundNames()) {
        const size_t us = name.rfind('_');
        if (us != std::string::npos && std::isdigit(static_cast<unsigned char>(name[us + 1]))) {
            families[name.substr(0, us)].push_back(name);
        }
    }
    ASSERT_FALSE(families.empty());
    for (const auto& [family, names] : families) {
        for (size_t a = 0; a < names.size(); ++a) {
            for (size_t b = a + 1; b < names.size(); ++b) {
                SCOPED_TRACE(names[a] + " vs " + names[b]);
                const Pcm* x = decodedSound(names[a]);
                const Pcm* y = decodedSound(names[b]);
                ASSERT_TRUE(x && y);
                const size_t n = std::min(x->mono.size(), y->mono.size());
                double xy = 0.0, xx = 0.0, yy = 0.0;
                for (size_t i = 0; i < n; ++i) {
                    xy += static_cast<double>(x->mono[i]) * y->mono[i];
                    xx += static_cast<double>(x->mono[i]) * x->mono[i];
                    yy += static_cast<double>(y->mono[i]) * y->mono[i];
                }
                EXPECT_LT(xy / std::sqrt(xx * yy), 0.95) << "the same sound twice";
                // ... but still the same kind of sound.
                EXPECT_LT(std::max(x->seconds(), y->seconds()) / std::min(x->seconds(), y->seconds()), 2.0);
            }
        }
    }
}

TEST(SoundQuality, EachSoundFitsWhatItStandsFor) {
    auto bright = [](const char* name) {
        const Pcm* pcm = decodedSound(name);
        return pcm ? brightnessHz(*pcm) : -1.0;
    };
    auto seconds = [](const char* name) {
        const Pcm* pcm = decodedSound(name);
        return pcm ? pcm->seconds() : -1.0;
    };
    // A crash is a low thud, a firefly a high chime.
    EXPECT_LT(bright("character_crash"), 600.0);
    EXPECT_GT(bright("firefly_collect_0"), 1000.0);
    EXPECT_GT(bright("firefly_collect_0"), 4.0 * bright("character_crash"));
    // The bear is the deepest sleeper and the deepest grumbler.
    EXPECT_LT(bright("obstacle_bear_sleep"), bright("obstacle_wolf_sleep"));
    EXPECT_LT(bright("obstacle_bear_hit"), bright("obstacle_wolf_hit"));
    // Night's crickets chirp high; winter's wind blows low.
    EXPECT_GT(bright("ambient_night"), 2.0 * bright("ambient_winter"));
    // A berry is a quick bite; a life a longer, warm chord; a click is over
    // at once.
    EXPECT_LT(seconds("berry_collect_0"), 0.4);
    EXPECT_GT(seconds("life_collect"), 2.0 * seconds("berry_collect_0"));
    EXPECT_LT(seconds("button_normal"), seconds("berry_collect_0"));
    // The countdown lasts through the five ticks of the continue offer.
    EXPECT_GE(seconds("game_over_countdown"), 5.75);
}
