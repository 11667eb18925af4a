// The shell's own settings file: what it reads, how a damaged file is kept
// aside, and how a window is kept on its display.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/ShellSettings.h"
#include "support/TestEnv.h"

using shell::ShellSettings;

namespace {

// One settings text and what parsing it must give. A width and height of 0 mean that no usable
// size was read.
struct Text {
    const char* what;
    const char* text;
    int width, height;
    bool fullscreen, damaged;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Text.
// Failures then show the label of the case instead of the members of the struct.
void PrintTo(const Text& text, std::ostream* out) { *out << text.what; }

class ShellSettingsText : public ::testing::TestWithParam<Text> {};

TEST_P(ShellSettingsText, ReadsWhatIsGoodAndTellsADamagedFile) {
    const Text& c = GetParam();
    bool damaged = false;
    const ShellSettings settings = ShellSettings::parse(c.text, damaged);
    EXPECT_EQ(settings.windowWidth, c.width);
    EXPECT_EQ(settings.windowHeight, c.height);
    EXPECT_EQ(settings.fullscreen, c.fullscreen);
    EXPECT_EQ(damaged, c.damaged);
}

// A size counts as a pair: a width without a height gives 0 by 0 but is no damage, while a width
// that is no number or out of range drops the good height as well and is damage. A bad flag or a
// line without an equals sign marks the file damaged yet keeps the 800 by 500 already read.
// Unknown keys are passed over.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShellSettingsText,
    ::testing::Values(
        Text{"Empty", "", 0, 0, false, false},
        Text{"Written", "# c\nwindow_width=1000\nwindow_height=600\nfullscreen=1\n", 1000, 600, true, false},
        Text{"SpacesAndCarriageReturns", "  window_width = 800 \r\nwindow_height=500\r\n", 800, 500, false, false},
        Text{"OtherVersionsKeys", "window_width=800\nwindow_height=500\nvsync=1\n", 800, 500, false, false},
        Text{"HalfASize", "window_width=800\nfullscreen=1\n", 0, 0, true, false},
        Text{"NotANumber", "window_width=wide\nwindow_height=500\n", 0, 0, false, true},
        Text{"TooSmall", "window_width=20\nwindow_height=500\n", 0, 0, false, true},
        Text{"TooLarge", "window_width=99999\nwindow_height=500\n", 0, 0, false, true},
        Text{"Negative", "window_width=-800\nwindow_height=-500\n", 0, 0, false, true},
        Text{"BadFlag", "window_width=800\nwindow_height=500\nfullscreen=yes\n", 800, 500, false, true},
        Text{"LineWithoutEquals", "window_width=800\nwindow_height=500\ngarbage\n", 800, 500, false, true},
        Text{"Noise", "\x01\x02\xff\xfe noise", 0, 0, false, true}),
    [](const ::testing::TestParamInfo<Text>& param) { return std::string(param.param.what); });

// Reads in binary so that line ends and odd bytes compare exactly. A file that cannot be opened
// gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShellSettingsFile, WhatIsSavedIsReadBack) {
    const std::string path = testing_support::tempDir("settings-round") + ShellSettings::FILE_NAME;
    ShellSettings settings;
    settings.windowWidth = 1024;
    settings.windowHeight = 640;
    settings.fullscreen = true;
    ASSERT_TRUE(settings.save(path));
    const ShellSettings::Loaded loaded = ShellSettings::load(path);
    // All three values differ from the defaults, so a field that is not saved or not read back
    // shows up here.
    EXPECT_EQ(loaded.settings, settings);
    EXPECT_FALSE(loaded.damaged);
    EXPECT_TRUE(std::filesystem::exists(path)) << "a good file stays where it is";
}

TEST(ShellSettingsFile, AMissingFileGivesTheDefaults) {
    const ShellSettings::Loaded loaded =
        ShellSettings::load(testing_support::tempDir("settings-missing") + ShellSettings::FILE_NAME);
    EXPECT_EQ(loaded.settings, ShellSettings{});
    // A missing file is an ordinary first start, not a damaged one.
    EXPECT_FALSE(loaded.damaged);
}

TEST(ShellSettingsFile, ADamagedFileIsKeptAsideAndEachOneAfterItToo) {
    const std::string dir = testing_support::tempDir("settings-damaged");
    const std::string path = dir + ShellSettings::FILE_NAME;
    // Both rounds use the same path. The load moves the bad file away, so the second round writes
    // a new file and needs a second name to keep it under.
    for (const std::string& bytes : {std::string("\x01\x02 first"), std::string("window_width=x\nsecond\n")}) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before load reads it.
        std::ofstream(path, std::ios::binary) << bytes;
        const ShellSettings::Loaded loaded = ShellSettings::load(path);
        EXPECT_TRUE(loaded.damaged);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(readFile(loaded.keptAs), bytes) << "nothing of it is lost";
    }
    // The first file kept aside gets the plain suffix and numbering starts at 2 with the next.
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged-2")) << "the second does not overwrite the first";
}

TEST(ShellSettingsFile, AFileLargerThanTheLimitIsKeptAsideUnread) {
    const std::string dir = testing_support::tempDir("settings-large");
    const std::string path = dir + ShellSettings::FILE_NAME;
    const std::string line = "window_width=800\n";
    // This line has 18 bytes and each added one 17, so the loop ends at most 16 bytes short of the
    // limit and one more line is sure to pass it.
    std::string within = "window_height=600\n";
    while (within.size() + line.size() <= ShellSettings::MAX_FILE_BYTES) within += line;
    std::ofstream(path, std::ios::binary) << within;
    ShellSettings::Loaded loaded = ShellSettings::load(path);
    // Repeating a key is no damage, so the many width lines do not disturb the check of the size
    // limit.
    EXPECT_FALSE(loaded.damaged);
    EXPECT_EQ(loaded.settings.windowWidth, 800);

    const std::string above = within + line;
    std::ofstream(path, std::ios::binary) << above;
    loaded = ShellSettings::load(path);
    EXPECT_TRUE(loaded.damaged);
    // Each line is well formed, so the size alone makes the file damaged, and nothing of its
    // content may reach the settings.
    EXPECT_EQ(loaded.settings, ShellSettings{});
    EXPECT_EQ(readFile(loaded.keptAs), above) << "nothing of it is lost";
}

// The window's size, the usable area of the display and the size expected from the two.
struct Fit {
    float width, height, usableWidth, usableHeight, fittedWidth, fittedHeight;
};

class WindowFit : public ::testing::TestWithParam<Fit> {};

TEST_P(WindowFit, KeepsTheWindowOnTheDisplayWithItsAspect) {
    const Fit& f = GetParam();
    const eng::Size fitted =
        shell::fitWindowToDisplay(eng::Size(f.width, f.height), eng::Size(f.usableWidth, f.usableHeight));
    EXPECT_EQ(fitted, eng::Size(f.fittedWidth, f.fittedHeight));
}

// Both sides shrink by the smaller ratio and fractions are cut off: 4000 by 3000 on 1280 by 800
// scales by 800/3000 to 1066 by 800. A display of 0 by 0 leaves the window as it is. For 16384 by
// 200 the height would fall to about 15, so it is raised to 160 and the aspect is given up.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowFit,
                         ::testing::Values(Fit{1280, 720, 1920, 1080, 1280, 720},   // fits
                                           Fit{1920, 1080, 1920, 1080, 1920, 1080}, // just fits
                                           Fit{4000, 3000, 1280, 800, 1066, 800},   // too high
                                           Fit{3000, 1000, 1280, 800, 1280, 426},   // too wide
                                           Fit{1280, 720, 0, 0, 1280, 720},         // display unknown
                                           Fit{16384, 200, 1280, 800, 1280, 160})); // never below the least

} // namespace
