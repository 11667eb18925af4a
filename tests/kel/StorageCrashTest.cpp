// Writers of the storage file killed at random moments leave a complete
// file: the old one or a new one, never a part of either, and never older
// than the last write known to be done. Also while the disk is slow, and with
// two games started on one data directory (one of them stops at once).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "core/AtomicFile.h"
#include "core/StorageSandbox.h"
#include "kel/Storage.h"
#include "shell/DataLock.h"

namespace {

using kel::Storage;
constexpr int NUM_COUNTERS = 39;
constexpr std::size_t LONG_TEXT = 16384;
constexpr int LOST_THE_LOCK = 3;

std::string counterKey(int i) { return "key_" + std::to_string(i); }

void sendInt(int fd, int value) { (void)!write(fd, &value, sizeof value); }

// Every int the pipe holds until its writer is gone; the last one.
int lastIntFrom(int fd) {
    int value = 0, last = 0;
    while (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) last = value;
    return last;
}

// A disk whose every flush takes 5 to 25 ms.
int slowSync(int fd) {
    thread_local std::mt19937 random(static_cast<unsigned>(getpid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 25)(random)));
    return ::fsync(fd);
}

// The child's work: rewrite the store as fast as it can until it is killed.
// After its first write is on the disk it sends 0 through `progress`, then,
// every few writes, waits for them and sends the counter it has reached: the
// file must never be older than that. With `lock`, it first takes the data
// directory's lock as the game does, and without it exits at once.
[[noreturn]] void writeForever(int progress, const std::string& dir, bool slow, bool lock) {
    alarm(60); // never outlive a parent that died
    std::unique_ptr<shell::DataLock> dataLock;
    if (lock) {
        dataLock = std::make_unique<shell::DataLock>(dir);
        if (!dataLock->isHeld()) _exit(LOST_THE_LOCK);
    }
    if (slow) AtomicFile::setSyncFunction(slowSync);
    Storage::init(StorageSandbox::PACKAGE);
    Storage::write("writer", static_cast<int>(getpid()));
    for (int n = 1;; ++n) {
        Storage::write("counter", n);
        Storage::write(counterKey(n % NUM_COUNTERS), n);
        Storage::write("long", std::string(LONG_TEXT, static_cast<char>('a' + n % 26)));
        if (n == 1 || n % 8 == 0) {
            Storage::flush();
            sendInt(progress, n == 1 ? 0 : n);
        }
    }
}

class StorageCrash : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox.restart();
        for (int i = 0; i < NUM_COUNTERS; ++i) Storage::write(counterKey(i), 0);
        Storage::write("counter", 0);
        Storage::write("long", std::string(LONG_TEXT, 'a'));
        // No writer thread may run when the children are made.
        ASSERT_TRUE(Storage::flush());
    }

    struct Child {
        pid_t pid = -1;
        int progress = -1; // read end
    };
    Child start(bool slow, bool lock) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writeForever(fds[1], sandbox.dir, slow, lock);
        }
        close(fds[1]);
        return {pid, fds[0]};
    }
    // The child's first progress (true), or its end without any (false).
    static bool firstProgress(const Child& child) {
        int value = -1;
        return read(child.progress, &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value == 0;
    }
    // Kills the child and gives the exit status; the last progress it sent.
    static int kill(Child& child, int& status) {
        ::kill(child.pid, SIGKILL);
        EXPECT_EQ(waitpid(child.pid, &status, 0), child.pid);
        const int last = lastIntFrom(child.progress);
        close(child.progress);
        return last;
    }

    // The file is whole, holds every key and is no older than `reached`.
    void expectCompleteFile(int reached, const std::string& when) {
        const std::string text = sandbox.storageText();
        const Storage::Table table = Storage::parse(text);
        ASSERT_GE(table.size(), NUM_COUNTERS + 2u) << when;
        for (int i = 0; i < NUM_COUNTERS; ++i) {
            auto it = table.find(counterKey(i));
            ASSERT_NE(it, table.end()) << counterKey(i) << " " << when;
            EXPECT_TRUE(it->second.isInteger);
        }
        const int counter = std::stoi(table.at("counter").text);
        EXPECT_GE(counter, reached) << "progress lost " << when;
        const std::string& longText = table.at("long").text;
        ASSERT_EQ(longText.size(), LONG_TEXT) << when;
        EXPECT_EQ(longText.find_first_not_of(longText[0]), std::string::npos) << when;
        // One table state: the long text of this counter or of the one before.
        if (counter > 0) {
            const char expected = static_cast<char>('a' + counter % 26),
                       before = static_cast<char>('a' + (counter - 1) % 26);
            EXPECT_TRUE(longText[0] == expected || longText[0] == before) << when;
        }
        if (text != previous) ++changes;
        previous = text;
    }

    void expectNothingLeftBehind() {
        AtomicFile::removeStaleTemporaries(sandbox.storagePath());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(sandbox.dir)) {
            if (entry.path().filename() != shell::DataLock::FILE_NAME) names.push_back(entry.path().filename());
        }
        EXPECT_EQ(names, std::vector<std::string>{std::filesystem::path(sandbox.storagePath()).filename()})
            << "no damaged file, no temporary file";
    }

    StorageSandbox sandbox{"storage-crash"};
    std::mt19937 random{20240611};
    std::string previous;
    int changes = 0;
};

TEST_F(StorageCrash, AWriterKilledAtAnyMomentLeavesACompleteFile) {
    std::uniform_int_distribution<int> delayMicroseconds(0, 8000);
    for (int round = 0; round < 200; ++round) {
        Child child = start(false, false);
        ASSERT_TRUE(firstProgress(child)) << "the writer never finished its first write";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        int status = 0;
        const int reached = kill(child, status);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";
        expectCompleteFile(reached, "after kill " + std::to_string(round));
    }
    // The kills must have come while the writer was at work.
    EXPECT_GT(changes, 100);
    expectNothingLeftBehind();
}

TEST_F(StorageCrash, AWriterKilledWhileTheDiskIsSlowLeavesACompleteFileAsNewAsItsLastDoneWrite) {
    std::uniform_int_distribution<int> delayMilliseconds(0, 120);
    int reachedSum = 0;
    for (int round = 0; round < 40; ++round) {
        Child child = start(true, false);
        ASSERT_TRUE(firstProgress(child));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds(random)));
        int status = 0;
        const int reached = kill(child, status);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";
        expectCompleteFile(reached, "after kill " + std::to_string(round));
        reachedSum += reached;
    }
    EXPECT_GT(changes, 20);
    EXPECT_GT(reachedSum, 0) << "some kills came after writes known to be done";
    expectNothingLeftBehind();
}

TEST_F(StorageCrash, OfTwoGamesOnOneDirectoryOneStopsAtOnceAndTheOthersWritesAreWhole) {
    std::uniform_int_distribution<int> delayMilliseconds(0, 30);
    for (int round = 0; round < 40; ++round) {
        Child children[2] = {start(round % 2 == 0, true), start(round % 2 == 0, true)};
        const bool ready[2] = {firstProgress(children[0]), firstProgress(children[1])};
        ASSERT_NE(ready[0], ready[1]) << "exactly one game holds the directory";
        const int winner = ready[0] ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds(random)));
        int statuses[2] = {0, 0};
        const int reached = kill(children[winner], statuses[winner]);
        kill(children[1 - winner], statuses[1 - winner]);
        EXPECT_TRUE(WIFSIGNALED(statuses[winner]));
        ASSERT_TRUE(WIFEXITED(statuses[1 - winner])) << "the second game stops on its own";
        EXPECT_EQ(WEXITSTATUS(statuses[1 - winner]), LOST_THE_LOCK);
        expectCompleteFile(reached, "after round " + std::to_string(round));
        EXPECT_EQ(Storage::parse(sandbox.storageText()).at("writer").text, std::to_string(children[winner].pid))
            << "the file is the holder's alone";
    }
    expectNothingLeftBehind();
}

} // namespace
