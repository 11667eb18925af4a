// Reading sound recipes: what a recipe means, and the message (with file
// and line) for each kind of fault the build stops on.

#include <gtest/gtest.h>

#include "tools/assetc/sound/Recipe.h"

using namespace assetc::sound;

namespace {

// Gives the tests of valid recipes their parsed result, while the fault tests call parseRecipe
// directly to look at the error. The check is non-fatal, as gtest's fatal ones need a void
// function. A failed parse therefore returns an empty RecipeFile, and the size assertions in the
// tests stop them before they index into it.
RecipeFile parseOk(const std::string& text) {
    Diagnostic error;
    const std::optional<RecipeFile> r = parseRecipe(text, "test.snd", error);
    EXPECT_TRUE(r.has_value()) << error.text();
    return r.value_or(RecipeFile{});
}

} // namespace

TEST(RecipeParsing, VariantsPickTheirOwnValues) {
    // Where a line has two values, the first goes to hop_0 and the second to hop_1; a single
    // value, such as the peak or the glide's target C6, holds for both. Times may be plain seconds
    // or carry "ms", and `#` starts a comment even behind other words.
    const RecipeFile r = parseOk("# two takes\n"
                                 "sound hop_0 hop_1   # variants\n"
                                 "  length 0.3|400ms\n"
                                 "  peak -4\n"
                                 "  layer sine\n"
                                 "    note C5|G5 -> C6 0.1\n"
                                 "    env 2ms 0.1 0.5 0.05\n"
                                 "  layer noise\n"
                                 "    bandpass 2000|3000 -> 500 q 2\n"
                                 "    repeat 3 0.05\n");
    ASSERT_EQ(r.sounds.size(), 2u);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"hop_0", "hop_1"}));
    const SoundDef& a = r.sounds[0];
    const SoundDef& b = r.sounds[1];
    EXPECT_DOUBLE_EQ(a.length, 0.3);
    EXPECT_DOUBLE_EQ(b.length, 0.4);
    EXPECT_EQ(a.peakDb, -4.0);
    ASSERT_EQ(a.layers.size(), 2u);
    // C4 is MIDI note 60, so C5 is 72, G5 is 79 and C6 is 84.
    EXPECT_NEAR(a.layers[0].freq.from, midiToHz(72), 1e-9);
    EXPECT_NEAR(b.layers[0].freq.from, midiToHz(79), 1e-9);
    EXPECT_NEAR(a.layers[0].freq.to, midiToHz(84), 1e-9);
    EXPECT_TRUE(a.layers[0].freq.gliding);
    EXPECT_DOUBLE_EQ(a.layers[0].freq.time, 0.1);
    EXPECT_DOUBLE_EQ(a.layers[0].attack, 0.002);
    EXPECT_DOUBLE_EQ(a.layers[0].sustain, 0.5);
    ASSERT_EQ(b.layers[1].filters.size(), 1u);
    EXPECT_EQ(b.layers[1].filters[0].type, FilterType::Bandpass);
    EXPECT_DOUBLE_EQ(b.layers[1].filters[0].cutoff.from, 3000.0);
    EXPECT_DOUBLE_EQ(b.layers[1].filters[0].q, 2.0);
    EXPECT_EQ(b.layers[1].repeatCount, 3);
}

TEST(RecipeParsing, RampsGlideExponentiallyOrLinearly) {
    // The values are start, end, glide time, whether it glides, and whether the glide is
    // exponential. The second argument of at() is the length of the layer.
    Ramp exp{100, 400, 2.0, true, true};
    EXPECT_DOUBLE_EQ(exp.at(0.0, 5.0), 100.0);
    // Halfway through the 2 seconds an exponential glide has covered half the ratio: 100 * (400 /
    // 100)^0.5 = 200. A linear one would be at 250.
    EXPECT_NEAR(exp.at(1.0, 5.0), 200.0, 1e-9);
    EXPECT_DOUBLE_EQ(exp.at(3.0, 5.0), 400.0); // holds the end value
    // A negative time stands for the layer's own length, here 5, so 2.5 is halfway: 100 + 0.5 *
    // 300 = 250.
    Ramp lin{100, 400, -1.0, true, false};     // over the whole layer
    EXPECT_NEAR(lin.at(2.5, 5.0), 250.0, 1e-9);
    EXPECT_DOUBLE_EQ(Ramp::constant(7).at(3.0, 5.0), 7.0);
}

TEST(RecipeParsing, SongsReadChordsFormPartsAndLines) {
    // The form names "night" one line before its progression appears, so the order of these lines
    // must not matter to the parser.
    const RecipeFile r = parseOk("patch keys\n"
                                 "  gain -3\n"
                                 "  layer sine\n"
                                 "    ratio 2\n"
                                 "song tune\n"
                                 "  tempo 120\n"
                                 "  meter 3\n"
                                 "  key Bb minor\n"
                                 "  progression day i VI bVII7 ivsus4 Vmaj7\n"
                                 "  form day 4 night 2\n"
                                 "  progression night I\n"
                                 "  part melody keys day,night octave 5 density 0.5 gain -2\n"
                                 "  line keys start 2 : C5+E5:2 r:1 F#4:0.5:0.7\n");
    ASSERT_EQ(r.songs.size(), 1u);
    const SongDef& s = r.songs[0];
    EXPECT_EQ(s.meter, 3);
    // Semitones above C, so B flat is 10.
    EXPECT_EQ(s.tonic, 10);
    EXPECT_EQ(s.mode, Mode::Minor);
    const std::vector<ChordDef>& day = s.progressions.at("day");
    ASSERT_EQ(day.size(), 5u);
    EXPECT_EQ(day[0].degree, 1);
    // Intervals are semitones above the chord's root. A small numeral gives the minor third, 3,
    // and a capital one the major third, 4. In "bVII7" the flat goes into `accidental` and the 7
    // adds a 10, "maj7" adds an 11 instead, and "sus4" puts a 5 in place of the third.
    EXPECT_EQ(day[0].intervals, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(day[1].intervals, (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(day[2].accidental, -1);
    EXPECT_EQ(day[2].degree, 7);
    EXPECT_EQ(day[2].intervals, (std::vector<int>{0, 4, 7, 10}));
    EXPECT_EQ(day[3].intervals, (std::vector<int>{0, 5, 7}));
    EXPECT_EQ(day[4].intervals, (std::vector<int>{0, 4, 7, 11}));
    ASSERT_EQ(s.form.size(), 2u);
    EXPECT_EQ(s.form[1].style, "night");
    EXPECT_EQ(s.form[1].bars, 2);
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0].styles, (std::vector<std::string>{"day", "night"}));
    EXPECT_EQ(s.parts[0].octave, 5);
    ASSERT_EQ(s.lines.size(), 1u);
    const LineDef& line = s.lines[0];
    EXPECT_DOUBLE_EQ(line.startBeat, 2.0);
    ASSERT_EQ(line.notes.size(), 3u);
    // `+` stacks notes into one chord: C5 and E5 are 72 and 76.
    EXPECT_EQ(line.notes[0].midi, (std::vector<int>{72, 76}));
    // A rest stays in the list as an entry without notes, so it still takes up its beat.
    EXPECT_TRUE(line.notes[1].midi.empty());
    EXPECT_EQ(line.notes[2].midi, (std::vector<int>{66}));
    // The optional third value of a note; F#4:0.5:0.7 lasts half a beat.
    EXPECT_DOUBLE_EQ(line.notes[2].velocity, 0.7);
    EXPECT_DOUBLE_EQ(r.patches.at("keys").gainDb, -3.0);
    EXPECT_TRUE(r.patches.at("keys").layers[0].ratio);
}

struct BadRecipe {
    const char* what;
    const char* text;
    // Counted from 1; 0 marks a fault of the whole file, as in the "empty" case.
    int line;
    const char* message;
};

class RecipeFaults : public ::testing::TestWithParam<BadRecipe> {};

TEST_P(RecipeFaults, StopWithFileLineAndReason) {
    const BadRecipe& c = GetParam();
    Diagnostic error;
    EXPECT_FALSE(parseRecipe(c.text, "sounds/bad.snd", error).has_value());
    EXPECT_EQ(error.file, "sounds/bad.snd");
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    // A fault without a line leaves the number out altogether, rather than printing ":0:".
    const std::string prefix = c.line > 0 ? "sounds/bad.snd:" + std::to_string(c.line) + ": " : "sounds/bad.snd: ";
    // Searching from position 0 only matches at the start, so nothing may stand before the file
    // name.
    EXPECT_EQ(error.text().rfind(prefix, 0), 0u) << error.text();
}

// A wrong word or value is reported on its own line, but what shows only once a block is complete
// is reported where the block starts. "no length" gives 2, the `sound` line after a comment, and
// "late layer" gives 3, the `layer` line, although `at` is on 4. In "loop length" two bars of four
// beats at tempo 120 last 8 * 0.5 = 4 s, against the 5 s given.
INSTANTIATE_TEST_SUITE_P(
    Recipes, RecipeFaults,
    ::testing::Values(
        BadRecipe{"outside", "length 1\n", 1, "outside a block"},
        BadRecipe{"typo", "sound a\n  lenght 0.2\n  layer sine\n", 2, "unknown keyword 'lenght'"},
        BadRecipe{"no number", "sound a\n  length abc\n  layer sine\n", 2, "got 'abc'"},
        BadRecipe{"range", "sound a\n  length 1\n  peak 3\n  layer sine\n", 3, "between"},
        BadRecipe{"wave", "sound a\n  length 1\n  layer sawtooth\n", 3, "unknown wave 'sawtooth'"},
        BadRecipe{"layer keyword first", "sound a\n  length 1\n  freq 440\n  layer sine\n", 3,
                  "start one with 'layer WAVE'"},
        BadRecipe{"variants", "sound a_0 a_1\n  length 1\n  layer sine\n    freq 1|2|3\n", 4,
                  "3 values for 2 variants"},
        BadRecipe{"no length", "# x\nsound a\n  layer sine\n", 2, "has no 'length'"},
        BadRecipe{"no layers", "sound a\n  length 1\n", 1, "has no layers"},
        BadRecipe{"name", "sound Bad-Name\n  length 1\n  layer sine\n", 1, "no valid sound name"},
        BadRecipe{"twice", "sound a\n  length 1\n  layer sine\nsound a\n  length 1\n  layer sine\n", 4,
                  "defined twice"},
        BadRecipe{"extra word", "sound a\n  length 1\n  loop now\n  layer sine\n", 3, "unexpected 'now'"},
        BadRecipe{"repeat", "sound a\n  length 1\n  layer sine\n    repeat 3 0\n", 3, "needs an interval"},
        BadRecipe{"late layer", "sound a\n  length 1\n  layer sine\n    at 1.5\n", 3, "after the end"},
        BadRecipe{"note", "sound a\n  length 1\n  layer sine\n    note H4\n", 4, "note name"},
        BadRecipe{"unknown patch", "song s\n  length 2\n  line piano : C4:1\n", 3, "patch 'piano' is not defined"},
        BadRecipe{"chord", "patch p\n  layer sine\nsong s\n  progression a I IX\n  form a 2\n  part pad p a\n", 4,
                  "unknown chord 'IX'"},
        BadRecipe{"style", "patch p\n  layer sine\nsong s\n  progression a I\n  form b 2\n  part pad p b\n", 3,
                  "no 'progression b"},
        BadRecipe{"role", "patch p\n  layer sine\nsong s\n  progression a I\n  form a 2\n  part lead p a\n", 6,
                  "unknown role 'lead'"},
        BadRecipe{"beats", "patch p\n  layer sine\nsong s\n  length 2\n  line p : C5\n", 5, "length in beats"},
        BadRecipe{"loop length",
                  "patch p\n  layer sine\nsong s\n  tempo 120\n  length 5\n  loop\n  progression a I\n  form a 2\n"
                  "  part pad p a\n",
                  3, "looping song 's' lasts 5 s but its form lasts 4 s"},
        BadRecipe{"empty", "# nothing here\n", 0, "defines no sound"}),
    [](const ::testing::TestParamInfo<BadRecipe>& p) {
        // gtest accepts only letters, digits and underscores in test names, so "no number" becomes
        // "no_number". Two cases that differ only in such characters would get the same name.
        std::string n = p.param.what;
        for (char& ch : n) {
            // isalnum is undefined for negative values, which a plain char can have, hence the
            // cast.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return n;
    });
