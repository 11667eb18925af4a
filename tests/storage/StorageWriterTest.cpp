// The store's writes off the frame: the writer thread replaces the file with
// the latest table in order while the caller never waits for the disk; a
// failed write is tried again and told once; a damaged or oversized file is
// kept aside and told once with the name it was kept under.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "kel/Storage.h"

namespace {

namespace fs = std::filesystem;
using kel::Storage;
using Notices = std::vector<std::pair<Storage::Notice, std::string>>;

// A disk whose flushes wait until the test lets them go, and the next
// `failures` of which fail.
struct HeldDisk {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
    int failures = 0;
    int waiting = 0, flushes = 0;
};
constexpr int ALWAYS = 1 << 30;
HeldDisk* DISK = nullptr;

int heldSync(int fd) {
    std::unique_lock<std::mutex> lock(DISK->mutex);
    ++DISK->waiting;
    DISK->changed.notify_all();
    // Bounded, so that a store that waited for the disk fails instead of hanging.
    DISK->changed.wait_for(lock, std::chrono::seconds(20), [] { return !DISK->held; });
    --DISK->waiting;
    ++DISK->flushes;
    if (DISK->failures > 0) {
        --DISK->failures;
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

class StorageWriter : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        sandbox.restart();
        Storage::setNoticeHandler(
            [this](Storage::Notice notice, const std::string& path) { notices.emplace_back(notice, path); });
    }
    void TearDown() override {
        release();
        Storage::flush();
        AtomicFile::setSyncFunction(nullptr);
        DISK = nullptr;
        Storage::setNoticeHandler(nullptr);
        eng::setLogEnabled(true);
    }
    void holdTheDisk() {
        DISK = &disk;
        AtomicFile::setSyncFunction(heldSync);
    }
    void release() {
        std::lock_guard<std::mutex> lock(disk.mutex);
        disk.held = false;
        disk.changed.notify_all();
    }
    // Until the writer waits for the disk (bounded).
    bool writerWaits() {
        std::unique_lock<std::mutex> lock(disk.mutex);
        return disk.changed.wait_for(lock, std::chrono::seconds(20), [this] { return disk.waiting > 0; });
    }

    StorageSandbox sandbox{"storage-writer"};
    HeldDisk disk;
    Notices notices;
};

TEST_F(StorageWriter, WritesReturnWhileTheDiskIsBusyAndTheLatestTableReachesTheFile) {
    holdTheDisk();
    Storage::write("num_berries", 1);
    ASSERT_TRUE(writerWaits()) << "the first write is at the disk";
    // The disk is held: none of these may wait for it.
    for (int berries = 2; berries <= 50; ++berries) Storage::write("num_berries", berries);
    Storage::write("last_season", "winter");
    EXPECT_EQ(Storage::read("num_berries", 0), 50) << "reads come from the table at once";
    EXPECT_EQ(Storage::read("last_season", ""), "winter");
    release();
    EXPECT_TRUE(Storage::flush());
    EXPECT_EQ(sandbox.storageTable(),
              (Storage::Table{{"num_berries", {true, "50"}}, {"last_season", {false, "winter"}}}));
    // The first write and the latest one; the 49 in between were overtaken.
    // Each write flushes the file and the folder.
    EXPECT_EQ(disk.flushes, 4);
    EXPECT_TRUE(notices.empty());
}

TEST_F(StorageWriter, AFailedWriteIsTriedAgainByTheNextAndToldOnce) {
    holdTheDisk();
    disk.failures = ALWAYS;
    release();
    Storage::write("num_berries", 7);
    EXPECT_FALSE(Storage::flush());
    Storage::write("num_berries", 8);
    EXPECT_FALSE(Storage::flush());
    ASSERT_EQ(notices.size(), 1u) << "once per start";
    EXPECT_EQ(notices[0].first, Storage::Notice::WRITE_FAILED);
    EXPECT_EQ(Storage::read("num_berries", 0), 8) << "kept in memory";

    disk.failures = 0;
    Storage::write("top_distance", 300);
    EXPECT_TRUE(Storage::flush());
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"num_berries", {true, "8"}}, {"top_distance", {true, "300"}}}));
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(StorageWriter, FlushTriesAFailedLastWriteOnceMore) {
    holdTheDisk();
    disk.failures = 1;
    release();
    Storage::write("num_berries", 9);
    EXPECT_TRUE(Storage::flush());
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"num_berries", {true, "9"}}}));
    EXPECT_EQ(notices.size(), 1u) << "the failure was told all the same";
}

// The player frees the disk after the flush of going to the background
// failed and quits without another write: the flush at the end writes it.
TEST_F(StorageWriter, EveryFlushTriesTheFailedLastWriteAgain) {
    holdTheDisk();
    disk.failures = ALWAYS;
    release();
    Storage::write("num_berries", 250);
    EXPECT_FALSE(Storage::flush());
    EXPECT_FALSE(Storage::flush()) << "the disk is still full";
    disk.failures = 0;
    EXPECT_TRUE(Storage::flush());
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"num_berries", {true, "250"}}}));
    EXPECT_TRUE(Storage::flush()) << "nothing left to write";
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(StorageWriter, ADirectoryWhereTheFileShouldBeFailsTheWritesUntilItIsGone) {
    fs::create_directory(sandbox.storagePath());
    Storage::write("num_berries", 3);
    EXPECT_FALSE(Storage::flush());
    EXPECT_TRUE(fs::is_directory(sandbox.storagePath()));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (std::pair{Storage::Notice::WRITE_FAILED, sandbox.storagePath()}));

    fs::remove(sandbox.storagePath());
    Storage::write("num_berries", 4);
    EXPECT_TRUE(Storage::flush());
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"num_berries", {true, "4"}}}));
}

TEST_F(StorageWriter, ADamagedFileKeptAsideIsToldOnceWithItsNewName) {
    StorageSandbox::writeBytes(sandbox.storagePath(), "not a save");
    sandbox.restart();
    EXPECT_TRUE(notices.empty()) << "reading alone keeps the file where it is";
    Storage::write("num_berries", 1);
    Storage::write("num_berries", 2);
    EXPECT_TRUE(Storage::flush());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              (std::pair{Storage::Notice::DAMAGED_KEPT_ASIDE, sandbox.storagePath() + Storage::DAMAGED_SUFFIX}));
    const auto kept = StorageSandbox::readBytes(sandbox.storagePath() + Storage::DAMAGED_SUFFIX);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not a save");
}

TEST_F(StorageWriter, AFileLargerThanTheLimitIsTakenForDamagedWithoutReadingIt) {
    // Valid entries throughout: only its size gives it away.
    std::string text;
    for (int i = 0; text.size() <= static_cast<std::size_t>(Storage::MAX_FILE_BYTES); ++i) {
        text += "entry_" + std::to_string(i) + "=\"" + std::string(100, 'x') + "\"\n";
    }
    text += "num_berries=250\n";
    StorageSandbox::writeBytes(sandbox.storagePath(), StorageSandbox::encrypt(text));
    sandbox.restart();
    EXPECT_EQ(Storage::read("num_berries", 0), 0);
    Storage::write("num_berries", 1);
    EXPECT_TRUE(Storage::flush());
    EXPECT_EQ(sandbox.storageTable(), (Storage::Table{{"num_berries", {true, "1"}}}));
    EXPECT_EQ(fs::file_size(sandbox.storagePath() + Storage::DAMAGED_SUFFIX), StorageSandbox::encrypt(text).size());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, Storage::Notice::DAMAGED_KEPT_ASIDE);
}

TEST_F(StorageWriter, AFileJustWithinTheLimitIsReadAsUsual) {
    std::string text = "num_berries=250\n";
    while (text.size() < static_cast<std::size_t>(Storage::MAX_FILE_BYTES) - 200)
        text += "pad=\"" + std::string(90, 'x') + "\"\n";
    const std::string bytes = StorageSandbox::encrypt(text);
    ASSERT_LE(bytes.size(), static_cast<std::size_t>(Storage::MAX_FILE_BYTES));
    StorageSandbox::writeBytes(sandbox.storagePath(), bytes);
    sandbox.restart();
    EXPECT_EQ(Storage::read("num_berries", 0), 250);
}

TEST_F(StorageWriter, ANewStartWaitsForTheWritesOfTheLastOne) {
    holdTheDisk();
    Storage::write("num_berries", 5);
    ASSERT_TRUE(writerWaits());
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release();
    });
    sandbox.restart();
    releaser.join();
    EXPECT_EQ(Storage::read("num_berries", 0), 5);
}

} // namespace
