// Replacing a file as a whole: every write has a temporary file of its own,
// the data and then the folder are flushed around the rename, a failed flush
// keeps the old file, and temporaries of writers that died are cleared.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "support/TestEnv.h"

namespace {

using testing_support::namesIn;

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the flushes were given: a folder (true) or a file (false), in order.
std::vector<bool> FLUSHED;
// Records first and then calls the real fsync, so a write under test runs its normal course. The
// kind is read from the descriptor, as no path is passed; a failed fstat is recorded as false,
// just like a file.
int recordingSync(int fd) {
    struct stat info;
    FLUSHED.push_back(::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode));
    return ::fsync(fd);
}
int failingSync(int) {
    errno = EIO;
    return -1;
}

class AtomicFileTest : public ::testing::Test {
protected:
    // The flush function is set on the class and not on one object, so a test's replacement would
    // otherwise still be in force for the next test's writes.
    void TearDown() override { AtomicFile::setSyncFunction(nullptr); }
    const std::string dir = testing_support::tempDir("atomic-file");
    // Built from `dir`, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const std::string path = dir + "save.bin";
};

TEST_F(AtomicFileTest, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    FLUSHED.clear();
    AtomicFile::setSyncFunction(recordingSync);
    ASSERT_TRUE(AtomicFile::write(path, "new", 3));
    EXPECT_EQ(FLUSHED, (std::vector<bool>{false, true}));
    EXPECT_EQ(readFile(path), "new");
}

TEST_F(AtomicFileTest, TwoWritersOfOnePathHaveTemporaryFilesOfTheirOwn) {
    AtomicFile first(path), second(path);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    EXPECT_EQ(namesIn(dir).size(), 2u) << "two temporary files";
    // Committed in the reverse order of opening, so the order of the renames decides and not that
    // of the opens. "first" is also one byte shorter than "second": writing over the old bytes in
    // place would leave "firstd".
    ASSERT_TRUE(second.commit("second", 6));
    ASSERT_TRUE(first.commit("first", 5));
    EXPECT_EQ(readFile(path), "first") << "the last rename wins, whole";
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"save.bin"});
}

TEST_F(AtomicFileTest, AFailedFlushKeepsTheOldFileAndLeavesNoTemporary) {
    // The old file is written before the failing flush is installed, since with it this write
    // would fail as well.
    ASSERT_TRUE(AtomicFile::write(path, "old", 3));
    AtomicFile::setSyncFunction(failingSync);
    EXPECT_FALSE(AtomicFile::write(path, "new", 3));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"save.bin"});
}

TEST_F(AtomicFileTest, ADirectoryInThePlaceOfTheFileIsNotReplaced) {
    fs::create_directory(path);
    EXPECT_FALSE(AtomicFile::write(path, "new", 3));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"save.bin"});
}

TEST_F(AtomicFileTest, OnlyTheTemporariesOfProcessesThatAreGoneAreRemoved) {
    // A child that ends at once supplies a process number that was real and is now free. It has to
    // be waited for: until then it remains as a zombie and its number still counts as in use.
    // `_exit` keeps the child from running the test program's exit handlers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = "save.bin.tmp-" + std::to_string(child) + "-1";
    const std::string alive = "save.bin.tmp-" + std::to_string(getpid()) + "-7";
    // The third name carries the dead process number but belongs to another file, so it must
    // survive a clean-up asked for `path`.
    for (const std::string& name : {dead, alive, std::string("other.bin.tmp-") + std::to_string(child) + "-1"}) {
        std::ofstream(dir + name) << "part";
    }
    AtomicFile::removeStaleTemporaries(path);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"other.bin.tmp-" + std::to_string(child) + "-1", alive}));
}

} // namespace
