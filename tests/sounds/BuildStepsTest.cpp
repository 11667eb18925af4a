// The steps the asset build runs, through the real program: a fault stops
// the step with file and line, and nothing half-made reaches the asset tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Brings the outcome of one program run back to the tests: each writes its input files to a
// temporary folder, has runSoundc start the program there, then compares exit status, error text
// and the files on disk. A status of -1 means the run did not end by a normal exit.
struct ToolRun {
    int status = -1;
    std::string errors;
};

// Paths inside `args` must come already quoted, since only the program and the stderr file are
// quoted here. `dir` is joined to file names as it is, so it has to end in a separator.
ToolRun runSoundc(const std::string& dir, const std::string& args) {
    const std::string err = dir + "stderr.txt";
    const std::string cmd = std::string("'") + VELMORA_SOUNDC + "' " + args + " 2> '" + err + "'";
    ToolRun r;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked before it can
    // be compared with 0 or 1. A program the shell cannot find gives 127, so the tests that expect
    // 1 do not mistake it for a reported fault.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(err);
    std::ostringstream s;
    s << in.rdbuf();
    r.errors = s.str();
    return r;
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the program is started. An existing file is replaced, and binary mode keeps line ends as
// written.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves the file is there. Absence is tested with fs::exists instead.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files in a folder, the captured stderr aside.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    // The folder must exist, or the iterator throws. This is why the tests create "out" before
    // they list it.
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename() != "stderr.txt") {
            out.push_back(e.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting lets the result be compared with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// Two names share one recipe and `|` gives each its own length. It is exactly five lines long and
// ends in a line feed, which the line number in the faulty recipe test depends on.
const char* const GOOD = "sound tick_0 tick_1\n"
                         "  length 0.1|0.25\n"
                         "  layer sine\n"
                         "    freq 1000\n"
                         "    env 0.001 0.05 0 0.01\n";

} // namespace

TEST(SoundBuildSteps, ARecipeBecomesItsSoundsAndADurationList) {
    const std::string dir = testing_support::tempDir("compile_good");
    write(dir + "tick.snd", GOOD);
    fs::create_directories(dir + "out");
    const ToolRun r = runSoundc(dir, "compile '" + dir + "tick.snd' '" + dir + "out' '" + dir + "tick.durations'");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(filesIn(dir + "out"), (std::vector<std::string>{"tick_0.ogg", "tick_1.ogg"}));
    // Lengths are written in seconds and listed in milliseconds: 0.1 becomes 100 and 0.25 becomes
    // 250.
    EXPECT_EQ(read(dir + "tick.durations"), "tick_0;100\ntick_1;250\n");
}

TEST(SoundBuildSteps, AFaultyRecipeStopsWithFileAndLineAndWritesNothing) {
    const std::string dir = testing_support::tempDir("compile_bad");
    write(dir + "bad.snd", std::string(GOOD) + "sound other\n  length 1\n  layer sine\n    freq 1000 -> \n");
    fs::create_directories(dir + "out");
    const ToolRun r = runSoundc(dir, "compile '" + dir + "bad.snd' '" + dir + "out' '" + dir + "bad.durations'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(dir + "bad.snd:9: "), std::string::npos) << r.errors;
    // The two sounds ahead of the fault are well formed, yet they must not appear either.
    EXPECT_TRUE(filesIn(dir + "out").empty()) << "no sound of a faulty recipe is written";
    EXPECT_FALSE(fs::exists(dir + "bad.durations"));
}

TEST(SoundBuildSteps, MetadataMergesTheListsSortedByName) {
    const std::string dir = testing_support::tempDir("metadata_good");
    // The first list is unsorted, and "music_x" from the second belongs between its two names, so
    // merely joining the lists would fail.
    write(dir + "a.durations", "zebra;1200\nant;80\n");
    write(dir + "b.durations", "music_x;92000\n");
    const ToolRun r =
        runSoundc(dir, "metadata '" + dir + "metadata.csv' '" + dir + "a.durations' '" + dir + "b.durations'");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read(dir + "metadata.csv"), "ant;80\nmusic_x;92000\nzebra;1200\n");
}

struct BrokenLists {
    // Serves as both test name and folder name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* what;
    const char* second; // the second list's content; null: it is missing
    const char* message;
};

class MetadataFaults : public ::testing::TestWithParam<BrokenLists> {};

TEST_P(MetadataFaults, LeaveTheOldMetadataInPlace) {
    const BrokenLists& c = GetParam();
    const std::string dir = testing_support::tempDir(std::string("metadata_") + c.what);
    // Known old content, so that a failed run can be shown to have left it untouched.
    write(dir + "metadata.csv", "old;1\n");
    write(dir + "a.durations", "ant;80\n");
    if (c.second) {
        write(dir + "b.durations", c.second);
    }
    const ToolRun r =
        runSoundc(dir, "metadata '" + dir + "metadata.csv' '" + dir + "a.durations' '" + dir + "b.durations'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("b.durations"), std::string::npos) << "names the faulty list: " << r.errors;
    EXPECT_EQ(read(dir + "metadata.csv"), "old;1\n");
    const std::vector<std::string> expected =
        c.second ? std::vector<std::string>{"a.durations", "b.durations", "metadata.csv"}
                 : std::vector<std::string>{"a.durations", "metadata.csv"};
    EXPECT_EQ(filesIn(dir), expected) << "no temporary file is left behind";
}

// "cut_short" ends without a line feed, so its 3 could be the start of a longer number. "twice"
// repeats the "ant" of the first list with another duration, and "long_field" has twelve digits,
// more than a 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(Lists, MetadataFaults,
                         ::testing::Values(BrokenLists{"missing", nullptr, "cannot read"},
                                           BrokenLists{"cut_short", "bee;120\nwasp;3", "line feed"},
                                           BrokenLists{"no_number", "bee;fast\n", "no number"},
                                           BrokenLists{"twice", "ant;90\n", "also comes from"},
                                           BrokenLists{"long_field", "bee;123456789012\n", "no number"}),
                         [](const ::testing::TestParamInfo<BrokenLists>& p) { return std::string(p.param.what); });

TEST(SoundBuildSteps, ALocaleFaultStopsTheBuildWithItsLine) {
    const std::string dir = testing_support::tempDir("locale");
    write(dir + "locale.csv", "#;en;de\nmenu_play;Play;Spielen\nmenu_shop;Shop;\n");
    const ToolRun bad = runSoundc(dir, "check-locale '" + dir + "locale.csv' '" + dir + "locale.checked'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.errors.find(dir + "locale.csv:3: "), std::string::npos) << bad.errors;
    EXPECT_FALSE(fs::exists(dir + "locale.checked"));

    write(dir + "locale.csv", "#;en;de\nmenu_play;Play;Spielen\nmenu_shop;Shop;Laden\n");
    const ToolRun good = runSoundc(dir, "check-locale '" + dir + "locale.csv' '" + dir + "locale.checked'");
    EXPECT_EQ(good.status, 0) << good.errors;
    EXPECT_TRUE(fs::exists(dir + "locale.checked"));
}
