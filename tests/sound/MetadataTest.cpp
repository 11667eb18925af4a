// Reading "sounds/metadata.csv": names, durations, the music/effect split and
// the lines the format cannot hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "sound/SoundEngine.h"

namespace {

using sound_test::SoundEngineTest;

// What an accepted line must lead to: its length in seconds, and whether play answers with
// MUSIC_ID or with a positive id of the effect's own.
struct Registered {
    std::string name;
    float duration;
    bool music;
};

// A metadata text with the names it must register and, in `absent`, the names it must not.
struct MetadataCase {
    const char* what;
    std::string text;
    std::vector<Registered> registered;
    std::vector<std::string> absent;
};

class MetadataParsing : public SoundEngineTest, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(MetadataParsing, RegistersExactlyTheCompleteLines) {
    const MetadataCase& c = GetParam();
    // The text is handed over as a C string, so a zero byte in a case would cut it off there.
    start(c.text.c_str());
    for (const Registered& r : c.registered) {
        EXPECT_FLOAT_EQ(SoundEngine::getDuration(r.name), r.duration) << r.name;
        const int id = SoundEngine::play(r.name);
        if (r.music) {
            EXPECT_EQ(id, SoundEngine::MUSIC_ID) << r.name;
            EXPECT_EQ(backend().music.file, "sounds/" + r.name + ".ogg");
        } else {
            EXPECT_GT(id, 0) << r.name;
            EXPECT_EQ(backend().effect(id).file, "sounds/" + r.name + ".ogg");
        }
    }
    for (const std::string& name : c.absent) {
        // A length of 0 does not prove a name unknown, since "odd;abc" is registered with 0 as
        // well; the refused play below settles it.
        EXPECT_EQ(SoundEngine::getDuration(name), 0.0f) << name;
        EXPECT_EQ(SoundEngine::play(name), SoundEngine::INVALID_ID) << name;
    }
}

// The two names use different letters on purpose: the first 63 bytes of NAME_64 must be absent
// too, and with a shared letter they would equal NAME_63, which is registered.
const std::string NAME_63(63, 'n');
const std::string NAME_64(64, 'm');

// In the control byte case "2\r50\r" loses its carriage returns and reads as 250, so 0.25 s, and
// "1\t000" loses its tab and reads as 1000, so 1 s. "x;100;200" forgets the 100 and gives 0.2 s.
// "00000001500" has 11 characters and gives 1.5 s; one more zero skips the line. The cases are
// named by their index because gtest does not accept the spaces of `what` in a test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, MetadataParsing,
    ::testing::Values(
        MetadataCase{"milliseconds become seconds",
                     "jump;250\nmusic_spring;92000\n",
                     {{"jump", 0.25f, false}, {"music_spring", 92.0f, true}},
                     {}},
        MetadataCase{"a last line without a line feed is not registered", "a;100\nb;200", {{"a", 0.1f, false}}, {"b"}},
        MetadataCase{"control bytes, carriage returns and bytes from 0x80 are dropped",
                     "ju\x80mp;2\r50\r\n\xc3\xa4wind;1\t000\n",
                     {{"jump", 0.25f, false}, {"wind", 1.0f, false}},
                     {}},
        MetadataCase{"a further ';' starts the duration again", "x;100;200\n", {{"x", 0.2f, false}}, {}},
        MetadataCase{"a name seen twice keeps the later line", "x;100\nx;300\n", {{"x", 0.3f, false}}, {}},
        MetadataCase{"only names that begin with music are music",
                     "musical;10\nmy_music;10\n",
                     {{"musical", 0.01f, true}, {"my_music", 0.01f, false}},
                     {}},
        MetadataCase{"a name of 63 bytes is kept, one of 64 is skipped",
                     NAME_63 + ";5\n" + NAME_64 + ";5\nok;5\n",
                     {{NAME_63, 0.005f, false}, {"ok", 0.005f, false}},
                     {NAME_64, NAME_64.substr(0, 63)}},
        MetadataCase{"a duration of 11 characters is kept, one of 12 skips its line",
                     "long;00000001500\nlonger;000000001500\n",
                     {{"long", 1.5f, false}},
                     {"longer"}},
        MetadataCase{"lines without ';' or without a name are skipped",
                     "\n;100\nlonely\nafter;100\n",
                     {{"after", 0.1f, false}},
                     {"", "lonely"}},
        MetadataCase{"a duration that is not a number reads as 0", "odd;abc\n", {{"odd", 0.0f, false}}, {}}),
    [](const ::testing::TestParamInfo<MetadataCase>& param) { return "case" + std::to_string(param.index); });

TEST_F(SoundEngineTest, WithoutMetadataNothingPlaysAndNothingIsPreloaded) {
    // A null text writes no metadata file at all, which differs from an empty one.
    start(nullptr);
    EXPECT_EQ(SoundEngine::play("jump"), SoundEngine::INVALID_ID);
    EXPECT_EQ(SoundEngine::play("music_spring"), SoundEngine::INVALID_ID);
    // The list also covers init, so an empty one shows that nothing was preloaded either.
    EXPECT_TRUE(backend().calls.empty());
}

TEST_F(SoundEngineTest, InitPreloadsEveryEffectButNoMusic) {
    start("jump;100\nmusic_spring;92000\nberry;50\n");
    std::vector<std::string> preloaded = backend().preloaded;
    // Sorted because the order of preloading is not part of what is checked.
    std::sort(preloaded.begin(), preloaded.end());
    EXPECT_EQ(preloaded, (std::vector<std::string>{"sounds/berry.ogg", "sounds/jump.ogg"}));
}

} // namespace
