// `make install` as a packager and a player use it: the program, its assets,
// the desktop entry and the icons land below DESTDIR and PREFIX (spaces
// included), and the installed program, started from another folder without
// any option or variable naming its assets, finds them and plays.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/Command.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

using testing_support::runCommand;
using testing_support::shellQuoted;
using Result = testing_support::CommandResult;

// getenv gives null for a variable that is not set, and a std::string must not be built from null.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Read in binary so that PNG bytes arrive unchanged. A file that cannot be opened yields an empty
// string, so its absence shows up as a failed expectation.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The width and height in a PNG's header; 0 × 0 when it is no PNG.
std::pair<int, int> pngSize(const fs::path& path) {
    const std::string bytes = readFile(path);
    // The signature takes 8 bytes and the first chunk's length and type 8 more, so the width
    // stands at byte 16 and the height at 20, and 24 bytes are the least that hold both.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](std::size_t at) {
        int value = 0;
        // Big-endian, highest byte first: 00 00 01 00 gives 256. The cast matters for bytes from
        // 0x80 up, as in a width of 128, which a signed char would turn negative.
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {be32(16), be32(20)};
}

// `make install` of this build tree below `destdir` with `prefix`.
Result makeInstall(const std::string& destdir, const std::string& prefix) {
    // Each value is quoted for the shell on its own, because the folders of these tests have
    // spaces in their names.
    return runCommand("make -s -C " + shellQuoted(env("VELMORA_SOURCE_DIR")) +
                      " install BUILD=" + shellQuoted(env("VELMORA_BINARY_DIR")) + " DESTDIR=" + shellQuoted(destdir) +
                      " PREFIX=" + shellQuoted(prefix));
}

// The installed program started from `cwd`, with nothing telling it where
// its assets are.
Result runInstalled(const fs::path& program, const fs::path& cwd, const std::string& arguments) {
    // env -u drops a VELMORA_ASSETS that the test's own environment may carry, which would
    // otherwise lead the program to its assets. The arguments go in as they are, so callers quote
    // their paths.
    return runCommand("cd " + shellQuoted(cwd.string()) + " && env -u VELMORA_ASSETS " + shellQuoted(program.string()) +
                      " " + arguments);
}

struct Layout {
    const char* what;
    const char* destdir; // below the test's folder; empty: no DESTDIR
    const char* prefix;  // below the test's folder when there is no DESTDIR
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.what; }

class InstallTest : public ::testing::TestWithParam<Layout> {};

TEST_P(InstallTest, PutsEveryFileInItsPlaceAndTheInstalledProgramPlaysFromAnotherFolder) {
    const Layout& layout = GetParam();
    const fs::path dir = testing_support::tempDir(std::string("install ") + layout.what);
    // With a DESTDIR the prefix stays as written and the staging folder lies in the test's folder;
    // without one the prefix itself is placed there. Neither layout writes to the real /usr.
    const std::string destdir = *layout.destdir ? (dir / layout.destdir).string() : "";
    const std::string prefix = *layout.destdir ? layout.prefix : (dir / layout.prefix).string();
    const Result install = makeInstall(destdir, prefix);
    ASSERT_EQ(install.exitCode, 0) << install.output;

    // Joined as strings, giving for instance "stage root" followed by "/usr". The path operator /
    // would drop the left side, because "/usr" is absolute.
    const fs::path root = fs::path(destdir + prefix);
    const fs::path program = root / "bin/velmora";
    ASSERT_TRUE(fs::is_regular_file(program)) << install.output;
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    for (const char* asset : {"data/locale.csv.x", "fonts/font.ttf", "graphics/splash_logo.png"}) {
        EXPECT_TRUE(fs::is_regular_file(root / "share/velmora" / asset)) << asset;
    }
    for (const int size : {48, 128, 256}) {
        const std::string side = std::to_string(size);
        const fs::path icon = root / ("share/icons/hicolor/" + side + "x" + side + "/apps/velmora.png");
        // The size is read from the image itself, so an icon of the wrong size in a correctly
        // named folder fails.
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
    }
    const std::string entry = readFile(root / "share/applications/velmora.desktop");
    // The line breaks around an entry make it match a whole line. Categories is left open at its
    // end, so further categories may follow Game.
    for (const char* line : {"[Desktop Entry]", "\nType=Application\n", "\nName=Velmora\n", "\nExec=velmora\n",
                             "\nIcon=velmora\n", "\nCategories=Game;"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line << " in\n" << entry;
    }

    // A working folder unrelated to the installation, so assets looked up relative to it would not
    // be found.
    const fs::path elsewhere = dir / "some other folder";
    fs::create_directories(elsewhere);
    const Result version = runInstalled(program, elsewhere, "--version");
    EXPECT_EQ(version.exitCode, 0) << version.output;
    // regex_match has to cover the whole output, so an extra line before or after the version
    // fails.
    EXPECT_TRUE(std::regex_match(version.output, std::regex("velmora [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
        << version.output;

    // A headless start reaches the menu with every asset found.
    const fs::path data = elsewhere / "data dir";
    // The dump is asked for at frame 130, so the run has to last 131 frames. menu.json is a
    // relative name and lands in the folder the program is started from.
    const Result run = runInstalled(program, elsewhere,
                                    "--headless --fixed-dt 0.0166667 --frames 131 --size 640x360 --data-dir " +
                                        shellQuoted(data.string()) + " --ui-dump 130:menu.json");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "") << "no missing asset, nothing else to say";
    const std::string dump = readFile(elsewhere / "menu.json");
    EXPECT_NE(dump.find("\"scene\":\"menu\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"name\":\"menu.play\""), std::string::npos) << dump;
    EXPECT_TRUE(fs::is_regular_file(data / "com.velmora.game.gmdat.x")) << "the save went to --data-dir";
}

// The name function uses the layout's label as part of the test's name, where GoogleTest takes
// letters, digits and underscores, so the labels have no spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, InstallTest,
                         ::testing::Values(
                             // A package build: staged below DESTDIR for /usr.
                             Layout{"Staged", "stage root", "/usr"},
                             // Straight into a prefix of the user's, spaces in its name.
                             Layout{"PrefixWithSpaces", "", "opt/velmora games"}),
                         [](const ::testing::TestParamInfo<Layout>& param) { return std::string(param.param.what); });

// The program is copied alone into a fresh folder, so it has neither an asset tree beside it nor
// an installed one to find.
TEST(InstallTest, AProgramWithoutAnAssetTreeSaysWhereItLookedAndStops) {
    const fs::path dir = testing_support::tempDir("no assets");
    fs::copy_file(fs::path(env("VELMORA_BINARY_DIR")) / "velmora", dir / "velmora");
    const Result run =
        runInstalled(dir / "velmora", dir, "--headless --frames 2 --data-dir " + shellQuoted(dir.string()));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("velmora: no compiled asset tree beside the program"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--assets DIR"), std::string::npos) << run.output;
}

TEST(InstallTest, AnAssetTreeNamedButNotThereStopsTheProgram) {
    const fs::path dir = testing_support::tempDir("named assets");
    const fs::path program = fs::path(env("VELMORA_BINARY_DIR")) / "velmora";
    const fs::path file = dir / "a file";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a command names it.
    std::ofstream(file) << "not a folder";
    // Begins with a space because it is appended directly to the commands below.
    const std::string data = " --headless --frames 2 --data-dir " + shellQuoted((dir / "data").string());
    const std::string missing = (dir / "no such folder").string();
    const struct {
        const char* what;
        std::string command, named;
    } cases[] = {
        {"--assets, missing", shellQuoted(program.string()) + " --assets " + shellQuoted(missing) + data, missing},
        {"--assets, a file", shellQuoted(program.string()) + " --assets " + shellQuoted(file.string()) + data,
         file.string()},
        {"VELMORA_ASSETS, missing",
         "VELMORA_ASSETS=" + shellQuoted(missing) + " " + shellQuoted(program.string()) + data, missing},
    };
    // These commands go to runCommand directly, since runInstalled would remove the VELMORA_ASSETS
    // that the last case sets.
    for (const auto& c : cases) {
        const Result run = runCommand(c.command);
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        // The whole output is compared, so the message must name the very path given and nothing
        // may be printed besides it.
        EXPECT_EQ(run.output, "velmora: the asset tree " + c.named + " is not a folder\n") << c.what;
    }
}

} // namespace
