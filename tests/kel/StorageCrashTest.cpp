// A writer of the storage file killed at random moments leaves a complete
// file: the old one or the new one, never a part of either.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/StorageSandbox.h"
#include "kel/Storage.h"

namespace {

using kel::Storage;
constexpr int NUM_COUNTERS = 39;
constexpr std::size_t LONG_TEXT = 16384;

std::string counterKey(int i) { return "key_" + std::to_string(i); }

// The child's work: rewrite the store as fast as it can until it is killed.
// After its first complete rewrite it tells the parent through `ready`, so
// that every kill falls into a run of writes however slow the machine is.
[[noreturn]] void writeForever(int ready) {
    alarm(60); // never outlive a parent that died
    Storage::init(StorageSandbox::PACKAGE);
    for (int n = 1;; ++n) {
        Storage::write(counterKey(n % NUM_COUNTERS), n);
        Storage::write("long", std::string(LONG_TEXT, static_cast<char>('a' + n % 26)));
        if (n == 1) {
            const char byte = 1;
            (void)!write(ready, &byte, 1);
        }
    }
}

TEST(StorageCrash, AWriterKilledAtAnyMomentLeavesACompleteFile) {
    StorageSandbox sandbox("storage-crash");
    sandbox.restart();
    for (int i = 0; i < NUM_COUNTERS; ++i) Storage::write(counterKey(i), 0);
    Storage::write("long", std::string(LONG_TEXT, 'a'));

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicroseconds(0, 8000);
    std::string previous = sandbox.storageText();
    int changes = 0;
    for (int round = 0; round < 200; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            writeForever(ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer never finished its first write";
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended on its own";

        const std::string text = sandbox.storageText();
        const Storage::Table table = Storage::parse(text);
        ASSERT_EQ(table.size(), NUM_COUNTERS + 1u) << "after kill " << round;
        for (int i = 0; i < NUM_COUNTERS; ++i) {
            auto it = table.find(counterKey(i));
            ASSERT_NE(it, table.end()) << counterKey(i) << " after kill " << round;
            EXPECT_TRUE(it->second.isInteger);
        }
        const std::string& longText = table.at("long").text;
        ASSERT_EQ(longText.size(), LONG_TEXT) << "after kill " << round;
        EXPECT_EQ(longText.find_first_not_of(longText[0]), std::string::npos) << "after kill " << round;
        if (text != previous) ++changes;
        previous = text;
    }
    // The kills must have come while the writer was at work.
    EXPECT_GT(changes, 100);
    EXPECT_FALSE(std::filesystem::exists(sandbox.storagePath() + Storage::DAMAGED_SUFFIX));
}

} // namespace
