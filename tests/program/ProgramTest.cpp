// The program as a user starts it: headless runs, options and exit codes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "RunProgram.h"
#include "support/TestEnv.h"

using program_test::Result;
using program_test::runProgram;

// The screenshot and the UI dump make the folders they are written into.
TEST(ProgramTest, HeadlessFixedStepRunEndsCleanly) {
    const std::string data = testing_support::tempDir("headless");
    const std::string shot = data + "shots/shot.png";
    const std::string dump = data + "dumps/ui.json";
    const Result r = runProgram("--headless --frames 120 --fixed-dt 0.0166667 --size 320x240 --data-dir " + data +
                                " --screenshot 119:" + shot + " --ui-dump 119:" + dump);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(std::filesystem::exists(shot)) << r.output;
    EXPECT_GT(std::filesystem::file_size(shot), 100u);
    EXPECT_NE(program_test::readFile(dump).find("\"frame\":119"), std::string::npos) << r.output;
}

// A surface of a pixel or two (a phone's split screen, a window squeezed
// flat) still shows the menu and plays a run: the automatic player reaches
// the run and the run counts metres. The demos start on it too.
TEST(ProgramTest, TinySurfacesShowTheMenuAndPlayARun) {
    for (const char* size : {"1x1", "2x2", "3x1000"}) {
        const std::string data = testing_support::tempDir(std::string("tiny-") + size);
        const Result r = runProgram("--headless --autoplay --frames 900 --fixed-dt 0.0166667 --size " +
                                    std::string(size) + " --data-dir " + data + " --stats " + data + "stats.jsonl");
        ASSERT_EQ(r.exitCode, 0) << size << r.output;
        const std::map<int, double> distances =
            program_test::distancesByFrame(program_test::readFile(data + "stats.jsonl"));
        ASSERT_FALSE(distances.empty()) << size << ": no run";
        EXPECT_GT(distances.rbegin()->second, 0.0) << size;
        for (const char* demo : {"engine", "ui"}) {
            const Result shown = runProgram("--headless --demo " + std::string(demo) + " --frames 3 --size " +
                                            std::string(size) + " --data-dir " + data);
            EXPECT_EQ(shown.exitCode, 0) << demo << " at " << size << shown.output;
        }
    }
}

TEST(ProgramTest, HelpPrintsUsageAndSucceeds) {
    const Result r = runProgram("--help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("usage: velmora"), std::string::npos);
    EXPECT_NE(r.output.find("--headless"), std::string::npos);
}

TEST(ProgramTest, BadOptionsPrintUsageAndFail) {
    for (const char* args : {"--no-such-option", "--frames x", "--size 12", "--fixed-dt 1e-300",
                             "--script /nonexistent/script.txt --headless --frames 1",
                             // A folder, and a device without end, are no scripts.
                             "--script /tmp --headless --frames 1", "--script /dev/zero --headless --frames 1"}) {
        const Result r = runProgram(args);
        EXPECT_NE(r.exitCode, 0) << args;
        EXPECT_NE(r.output.find("velmora:"), std::string::npos) << args << r.output;
    }
}

// A screenshot or the statistics that cannot be written whole (a full disk)
// fail the run, with a message.
TEST(ProgramTest, FilesThatCannotBeWrittenWholeFailTheRun) {
    const std::string data = testing_support::tempDir("full-disk");
    // The full device through a link of the test's own: a fault that removed
    // the cut file would remove the link, never the device.
    const std::string full = data + "full";
    std::filesystem::create_symlink("/dev/full", full);
    for (const std::string& option : {"--screenshot 5:" + full, "--stats " + full}) {
        const Result r =
            runProgram("--headless --frames 10 --fixed-dt 0.0166667 --size 320x240 --data-dir " + data + " " + option);
        EXPECT_EQ(r.exitCode, 1) << option << r.output;
        EXPECT_NE(r.output.find("cannot write"), std::string::npos) << option << r.output;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(full)) << "what is no file of the game's own is left alone";
}

// A save that cannot be written (a folder in its place) is kept in memory
// while the game runs; that it is lost at the end shows in the exit code.
TEST(ProgramTest, ProgressThatCouldNotBeSavedFailsTheRun) {
    const std::string data = testing_support::tempDir("unsaved");
    std::filesystem::create_directories(data + "com.velmora.game.gmdat.x/inside");
    const Result r =
        runProgram("--headless --autoplay --frames 300 --fixed-dt 0.0166667 --size 320x240 --data-dir " + data);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("the progress could not be saved in " + data), std::string::npos) << r.output;
}

TEST(ProgramTest, ScriptedInputRunsToItsQuit) {
    const std::string dir = testing_support::tempDir("script");
    const std::string script = dir + "script.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("5 down 0.25 0.5\n10 move 0.3 0.5\n15 up\n16 key back\n17 tap 0.75 0.5\n20 quit\n", f);
    std::fclose(f);
    const Result r = runProgram("--headless --fixed-dt 0.02 --frames 10000 --size 320x240 --data-dir " + dir +
                                " --script " + script + " --screenshot 19:" + dir + "last.png --screenshot 20:" + dir +
                                "quit.png --screenshot 21:" + dir + "after.png --screenshot 25:" + dir + "never.png");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir + "last.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "quit.png")) << "the frame of the quit is drawn";
    EXPECT_FALSE(std::filesystem::exists(dir + "never.png"));
    // The first frame after the quit was never drawn: it is named too.
    EXPECT_NE(r.output.find("the game ended after 21 frames, before frame 21: " + dir + "after.png was not written"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("before frame 25: " + dir + "never.png was not written"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("last.png was not written"), std::string::npos) << r.output;
}
