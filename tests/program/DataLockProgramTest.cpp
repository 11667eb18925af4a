// One game per data directory: while another holds it, the program says so
// and exits with its own code, without touching anything there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "RunProgram.h"
#include "shell/DataLock.h"
#include "shell/Runner.h"
#include "support/TestEnv.h"

namespace {

using program_test::runProgram;
using testing_support::namesIn;

TEST(DataLockProgram, ASecondGameOnTheSameDataDirectoryStopsAtOnceWithoutWriting) {
    const std::string data = testing_support::tempDir("data-lock");
    {
        shell::DataLock first(data); // the game that runs already
        ASSERT_TRUE(first.isHeld());
        const auto second = runProgram("--headless --frames 30 --fixed-dt 0.0166667 --size 320x240 --data-dir " + data);
        EXPECT_EQ(second.exitCode, shell::Runner::EXIT_DATA_IN_USE) << second.output;
        EXPECT_NE(second.output.find(data + " is in use by another game"), std::string::npos) << second.output;
        EXPECT_EQ(namesIn(data), std::vector<std::string>{shell::DataLock::FILE_NAME}) << "nothing written";
        EXPECT_TRUE(first.isHeld());
    }
    // Once the first has ended, the directory is free again.
    const auto later = runProgram("--headless --frames 30 --fixed-dt 0.0166667 --size 320x240 --data-dir " + data);
    EXPECT_EQ(later.exitCode, 0) << later.output;
    shell::DataLock after(data);
    EXPECT_TRUE(after.isHeld()) << "the game let go of it at its end";
}

TEST(DataLockProgram, ALockFileThatCannotBeMadeDoesNotKeepTheGameOut) {
    const std::string data = testing_support::tempDir("data-lock-unmade");
    // Nothing can open or make it: it points into a folder that is not there.
    std::filesystem::create_symlink(data + "missing/lock", data + shell::DataLock::FILE_NAME);
    const auto run = runProgram("--headless --frames 30 --fixed-dt 0.0166667 --size 320x240 --data-dir " + data);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cannot be locked; playing without the lock"), std::string::npos) << run.output;
}

TEST(DataLock, IsHeldByOneHolderAtATime) {
    const std::string data = testing_support::tempDir("data-lock-twice");
    shell::DataLock first(data);
    shell::DataLock second(data);
    EXPECT_TRUE(first.isHeld());
    EXPECT_FALSE(second.isHeld());
    EXPECT_TRUE(second.isHeldElsewhere());
    shell::DataLock nowhere(data + "missing/folder/");
    EXPECT_FALSE(nowhere.isHeld());
    EXPECT_FALSE(nowhere.isHeldElsewhere());
}

// A lock file the game may not write (left by a game of another user, here
// made read-only) or a folder in its place still keeps a second game out.
// The superuser may write any file: for it only the folder tells.
TEST(DataLock, ALockFileThatCannotBeWrittenStillLocks) {
    for (const bool folder : {false, true}) {
        if (!folder && ::geteuid() == 0) continue;
        const std::string data = testing_support::tempDir(folder ? "data-lock-folder" : "data-lock-read-only");
        const std::string path = data + shell::DataLock::FILE_NAME;
        if (folder) {
            std::filesystem::create_directory(path);
        } else {
            std::ofstream(path).put('\n');
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        }
        shell::DataLock first(data);
        shell::DataLock second(data);
        EXPECT_TRUE(first.isHeld()) << (folder ? "folder" : "read-only file");
        EXPECT_FALSE(second.isHeld());
        EXPECT_TRUE(second.isHeldElsewhere());
    }
}

} // namespace
