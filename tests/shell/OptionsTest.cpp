// The shell's command line and script parsers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/Options.h"
#include "shell/Script.h"

using shell::Options;
using shell::parseOptions;

namespace {
// Takes the arguments without a program name. The error text is handed out on request, so tests
// that look at the result alone can leave it out.
std::optional<Options> parse(std::vector<std::string> args, std::string* errorOut = nullptr) {
    std::string error;
    auto options = parseOptions(args, error);
    if (errorOut) *errorOut = error;
    return options;
}
} // namespace

TEST(OptionsTest, ReadsEveryOptionInBothSpellings) {
    // Values come both as the next argument and after an equals sign. The -5 after --seed shows
    // that a value may begin with a dash without being taken for an option.
    auto o = parse({"--headless",
                    "--frames",
                    "120",
                    "--fixed-dt=0.0166667",
                    "--seed",
                    "-5",
                    "--size",
                    "800x600",
                    "--dpi=240",
                    "--lang",
                    "de",
                    "--data-dir",
                    "/tmp/d",
                    "--assets=/tmp/a",
                    "--script",
                    "s.txt",
                    "--screenshot",
                    "10:out/a.png",
                    "--screenshot=20:b.png",
                    "--ui-dump",
                    "30:ui.json",
                    "--ui-dump=31:out/ui2.json",
                    "--demo",
                    "engine",
                    "--autoplay",
                    "--autoplay-give-up-after=12.5"});
    // Stops here on a refused command line, since the checks below read through the optional.
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->frames, 120);
    EXPECT_NEAR(o->fixedDt, 0.0166667, 1e-9);
    // The lower bound itself is accepted; 0.00009 is among the refused values further down.
    EXPECT_TRUE(parse({"--fixed-dt", "0.0001"})) << "the smallest step";
    EXPECT_EQ(o->seed, -5);
    EXPECT_EQ(o->width, 800);
    EXPECT_EQ(o->height, 600);
    // Tells a size that was asked for from the default one, which width and height alone cannot
    // do.
    EXPECT_TRUE(o->sizeGiven);
    EXPECT_EQ(o->dpi, 240);
    EXPECT_EQ(o->lang, "de");
    EXPECT_EQ(o->dataDir, "/tmp/d");
    EXPECT_EQ(o->assetsDir, "/tmp/a");
    EXPECT_EQ(o->scriptFile, "s.txt");
    // Repeating the option adds an entry instead of replacing the last one, and the entries keep
    // the order of the command line.
    ASSERT_EQ(o->screenshots.size(), 2u);
    // The argument is split at the colon: 10:out/a.png means frame 10 and the file out/a.png.
    EXPECT_EQ(o->screenshots[0].frame, 10);
    EXPECT_EQ(o->screenshots[0].file, "out/a.png");
    EXPECT_EQ(o->screenshots[1].file, "b.png");
    ASSERT_EQ(o->uiDumps.size(), 2u);
    EXPECT_EQ(o->uiDumps[0].frame, 30);
    EXPECT_EQ(o->uiDumps[0].file, "ui.json");
    EXPECT_EQ(o->uiDumps[1].frame, 31);
    EXPECT_EQ(o->uiDumps[1].file, "out/ui2.json");
    EXPECT_EQ(o->demo, "engine");
    EXPECT_TRUE(o->autoplay);
    EXPECT_DOUBLE_EQ(o->autoplayGiveUpAfter, 12.5);
}

TEST(OptionsTest, DefaultsWithoutArguments) {
    auto o = parse({});
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->headless);
    // -1 stands for no frame count given. It cannot be asked for, because --frames -1 is refused.
    EXPECT_EQ(o->frames, -1);
    EXPECT_EQ(o->width, 1280);
    EXPECT_EQ(o->height, 720);
    EXPECT_FALSE(o->sizeGiven) << "a window then opens at the remembered size";
    // The seed is an optional of its own, so no seed differs from a seed of 0.
    EXPECT_FALSE(o->seed);
    EXPECT_FALSE(o->version);
}

TEST(OptionsTest, VersionIsAFlagAndPrintsTheProjectsVersion) {
    auto o = parse({"--version"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->version);
    // A flag takes no value, so one given after an equals sign is an error and is not ignored.
    EXPECT_FALSE(parse({"--version=2"}));
    // The text already ends its line, so a caller that prints it need not add a newline.
    EXPECT_EQ(shell::versionText(), std::string("velmora ") + VELMORA_TEST_VERSION + "\n");
}

TEST(OptionsTest, RefusesUnknownAndMalformedOptions) {
    // The rows cover unknown names, a bare word, missing values, values that are no number or out
    // of range, and flags given a value. For frame and file pairs both halves are needed: 5: lacks
    // the file and :a lacks the frame.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"headless"},
        {"--frames"},
        {"--frames", "ten"},
        {"--frames", "-1"},
        {"--fixed-dt", "0"},
        {"--fixed-dt", "x"},
        // A step the frame's single-precision time would lose.
        {"--fixed-dt", "0.00009"},
        {"--size", "800"},
        {"--size", "0x600"},
        {"--size", "8x6x4"},
        {"--dpi", "-3"},
        {"--seed", "1.5"},
        {"--screenshot", "x"},
        {"--screenshot", "5:"},
        {"--headless=yes"},
        {"--screenshot", "-1:a.png"},
        {"--ui-dump"},
        {"--ui-dump", "7"},
        {"--ui-dump", ":a"},
        {"--ui-dump", "x:a.json"},
        {"--size", "20000x600"},
        // An unset variable in a script must not mean the player's own data.
        {"--data-dir", ""},
        {"--data-dir="},
        {"--assets", ""},
        {"--script", ""},
        {"--lang", ""},
        {"--stats", ""},
    };
    for (const auto& args : bad) {
        // A new string for each row, so a message left from the row before cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(parse(args, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
    // Zero and negative times are refused like text that is no number, and here the message must
    // also name the option.
    for (const char* seconds : {"0", "-3", "soon"}) {
        std::string error;
        EXPECT_FALSE(parse({"--autoplay-give-up-after", seconds}, &error)) << seconds;
        EXPECT_NE(error.find("--autoplay-give-up-after"), std::string::npos) << error;
    }
}

TEST(OptionsTest, TheMakersHostsComeFromTheOptionThenTheEnvironmentThenTheDefault) {
    auto o = parse({"--banner-url", "http://127.0.0.1:8765", "--web-url=https://web.example"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->bannerUrl, "http://127.0.0.1:8765");
    EXPECT_EQ(o->webUrl, "https://web.example");
    // A name of the test's own, so the variables the shell really reads are left alone.
    const char* const VARIABLE = "VELMORA_TEST_SETTING";
    // The variable may be set in the environment the tests are started from, which would spoil the
    // first check.
    unsetenv(VARIABLE);
    EXPECT_EQ(shell::resolveSetting("", VARIABLE, "https://default.example"), "https://default.example");
    // The last argument of 1 makes setenv overwrite a value that is already there.
    setenv(VARIABLE, "", 1);
    EXPECT_EQ(shell::resolveSetting("", VARIABLE, "https://default.example"), "https://default.example")
        << "an empty variable is no setting";
    setenv(VARIABLE, "https://environment.example", 1);
    EXPECT_EQ(shell::resolveSetting("", VARIABLE, "https://default.example"), "https://environment.example");
    // The variable is still set at this point, so this shows the option winning over it.
    EXPECT_EQ(shell::resolveSetting("https://option.example", VARIABLE, "https://default.example"),
              "https://option.example");
    // The environment belongs to the whole process, so the variable would otherwise be seen by
    // later tests.
    unsetenv(VARIABLE);
}

TEST(OptionsTest, TheMakersHostsMustBeWebAddresses) {
    // Another scheme, a host without a scheme and an empty value are all refused, and the message
    // names the option at fault.
    for (const char* bad : {"file:///etc/passwd", "ads.example", "javascript:alert(1)", ""}) {
        std::string error;
        EXPECT_FALSE(parse({"--banner-url", bad}, &error)) << bad;
        EXPECT_NE(error.find("--banner-url"), std::string::npos) << error;
        EXPECT_FALSE(parse({"--web-url", bad})) << bad;
    }
}

TEST(ScriptTest, ParsesCommandsSortedByFrame) {
    std::string error;
    // The lines are out of order on purpose and mix line ends, tabs and repeated spaces. Comments
    // and blank lines yield no command, which leaves the eleven counted below.
    auto script = shell::parseScript("# a comment\n\n30 up\n10 down 0.25 0.5\n20 move 0.3 0.5\r\n40 key back\n"
                                     "41 keydown space\n50 keyup space\n60 tap 0.75 0.5\n99 quit\n"
                                     "  45\tpress   shop.buy.max_health \n45 press hud.pause\n"
                                     "70 drag settings.quality 0.7\n"
                                     // Lines of other white space are blank too.
                                     "\f\n \v \n\t# an indented comment\n",
                                     error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->size(), 11u);
    // Sorted by frame, the script begins 10 down, 20 move, 30 up, 40 key, although 30 up was
    // written first.
    EXPECT_EQ((*script)[0].frame, 10);
    EXPECT_EQ((*script)[0].kind, shell::ScriptCommand::Kind::DOWN);
    EXPECT_FLOAT_EQ((*script)[0].x, 0.25f);
    EXPECT_EQ((*script)[2].kind, shell::ScriptCommand::Kind::UP);
    EXPECT_EQ((*script)[3].key, "back");
    // Commands of one frame keep the order of their lines.
    EXPECT_EQ((*script)[5].frame, 45);
    EXPECT_EQ((*script)[5].kind, shell::ScriptCommand::Kind::PRESS);
    EXPECT_EQ((*script)[5].name, "shop.buy.max_health");
    EXPECT_EQ((*script)[6].name, "hud.pause");
    EXPECT_EQ((*script)[9].kind, shell::ScriptCommand::Kind::DRAG);
    EXPECT_EQ((*script)[9].name, "settings.quality");
    // A drag keeps its fraction of the range in x, the field that holds the horizontal position
    // for down.
    EXPECT_FLOAT_EQ((*script)[9].x, 0.7f);
    EXPECT_EQ((*script)[10].kind, shell::ScriptCommand::Kind::QUIT);
}

TEST(ScriptTest, BadLinesNameTheirNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10 jump", "line 1"},
        {"ok\n", "line 1"},
        {"1 up\n2 down 0.5", "line 2"},
        {"1 down 2 0.5", "line 1"},
        {"1 key escape", "line 1"},
        {"1 up now", "line 1"},
        {"-1 up", "line 1"},
        // Numbers are whole words: no command glued to the frame, no
        // trailing letters, no NaN.
        {"1 up\n10up", "line 2"},
        {"1 tap 0.5 0.5x", "line 1"},
        {"1 down nan 0.5", "line 1"},
        {"1e1 up", "line 1"},
        // press needs exactly one automation name.
        {"# x\n\n1 press", "line 3"},
        {"1 press hud", "line 1"},
        {"1 press hud.pause now", "line 1"},
        {"1 press hud..pause", "line 1"},
        {"1 press .pause", "line 1"},
        {"1 press hud.pause.", "line 1"},
        {"1 press hud/pause.x", "line 1"},
        // drag needs a name and a fraction of the range, nothing more.
        {"1 drag settings.quality", "line 1"},
        {"1 drag settings 0.5", "line 1"},
        {"1 drag settings.quality 1.5", "line 1"},
        {"1 drag settings.quality -0.1", "line 1"},
        {"1 drag settings.quality half", "line 1"},
        {"1 drag settings.quality 0.5 0.5", "line 1"},
    };
    // One bad line refuses the whole script, even when the lines before it are good, as with 1 up
    // followed by 2 down 0.5.
    for (const auto& [text, where] : cases) {
        std::string error;
        EXPECT_FALSE(shell::parseScript(text, error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << text << ": " << error;
    }
}

TEST(ScriptTest, AutomationNamesAreDottedWords) {
    // A name has at least two words joined by single dots, made of ASCII letters, digits,
    // underscores and hyphens.
    for (const char* good : {"hud.pause", "shop.buy.max_health", "demo.row.12", "Menu.Play-2"}) {
        EXPECT_TRUE(shell::isAutomationName(good)) << good;
    }
    // A single word, an empty word at either end or between two dots, a space, a colon and a
    // letter outside ASCII each spoil the name.
    for (const char* bad : {"", "hud", ".pause", "hud.", "hud..pause", "hud pause.x", "hüd.pause", "hud.pa:use"}) {
        EXPECT_FALSE(shell::isAutomationName(bad)) << bad;
    }
}
