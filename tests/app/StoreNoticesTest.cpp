// The player hears of the store's trouble through the platform's message, in
// the device's language, once per start: a save that cannot be written, and
// a damaged save that was kept aside (with where it is).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppViews.h"
#include "core/AtomicFile.h"
#include "core/StorageSandbox.h"
#include "core/Xxtea.h"
#include "engine/base/Log.h"
#include "engine/event/EventDispatcher.h"
#include "engine/platform/PlatformChannel.h"
#include "kel/Globals.h"
#include "kel/Storage.h"
#include "rapidjson/document.h"

namespace {

class StoreNotices : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        eng::Application::destroyInstance();
        LOCALE.clear();
        std::filesystem::create_directories(sandbox.dir + "data");
        StorageSandbox::writeBytes(sandbox.dir + "data/locale.csv",
                                   "#;en;de\r\nsystem_save_failed;Not saved;Nicht gespeichert\r\n"
                                   "system_save_damaged;Kept as *;Liegt unter *\r\n");
        eng::Application& app = eng::Application::getInstance();
        app.setView(std::make_unique<FixedView>(eng::Size(1280, 720)));
        app.setDPI(160);
        app.setCurrentLanguageCode("de_DE");
        eng::PlatformChannel::setPlatformImplementation(
            [this](const std::string& function, const std::string& parameter) {
                if (function != "showMessage") return;
                rapidjson::Document document;
                document.Parse(parameter.c_str());
                messages.push_back(document["message"].GetString());
            });
    }
    void TearDown() override {
        eng::PlatformChannel::setPlatformImplementation(nullptr);
        eng::Application::destroyInstance();
        eng::setLogEnabled(true);
    }
    void launchAndWrite(int writes) {
        AppDelegate delegate;
        eng::Application::getInstance().setDelegate(&delegate);
        ASSERT_TRUE(eng::Application::getInstance().launch());
        for (int i = 1; i <= writes; ++i) {
            kel::Storage::write("num_berries", i);
            kel::Storage::flush();
        }
        eng::Application::getInstance().setDelegate(nullptr);
    }
    std::string savePath() const { return sandbox.dir + AppDelegate::APPLICATION_ID + ".gmdat.x"; }
    // The save's plain text, read behind the store's back ("" when unreadable).
    std::string savedText() const {
        std::ifstream in(savePath(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto plain = Xxtea::decrypt(bytes, Xxtea::fileKey());
        return plain ? std::string(plain->begin(), plain->end()) : std::string();
    }

    StorageSandbox sandbox{"store-notices", false};
    std::vector<std::string> messages;
};

TEST_F(StoreNotices, ASaveThatCannotBeWrittenIsToldOnce) {
    std::filesystem::create_directory(savePath()); // nothing can replace it
    launchAndWrite(3);
    EXPECT_EQ(messages, std::vector<std::string>{"Nicht gespeichert"});
}

TEST_F(StoreNotices, ADamagedSaveKeptAsideIsToldOnceWithItsPlace) {
    StorageSandbox::writeBytes(savePath(), "garbage");
    launchAndWrite(3);
    EXPECT_EQ(messages, std::vector<std::string>{"Liegt unter " + savePath() + kel::Storage::DAMAGED_SUFFIX});
}

TEST_F(StoreNotices, AGoodSaveIsNotMentioned) {
    launchAndWrite(3);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(savedText(), "num_berries=3\n");
}

// A disk that takes its time over every flush.
int slowSync(int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ::fsync(fd);
}

// The game launched on a disk that takes its time over every flush, with a
// first write handed to the store.
class SlowDisk : public StoreNotices {
protected:
    void SetUp() override {
        StoreNotices::SetUp();
        AtomicFile::setSyncFunction(slowSync);
        eng::Application::getInstance().setDelegate(&delegate);
        ASSERT_TRUE(eng::Application::getInstance().launch());
        kel::Storage::write("num_berries", 11);
    }
    void TearDown() override {
        AtomicFile::setSyncFunction(nullptr);
        eng::Application::getInstance().setDelegate(nullptr);
        StoreNotices::TearDown();
    }
    AppDelegate delegate;
};

TEST_F(SlowDisk, GoingToTheBackgroundWaitsForTheWrites) {
    eng::Application::getInstance().enterBackground();
    EXPECT_EQ(savedText(), "num_berries=11\n") << "the file is complete already";
}

// A run keeps its quest progress as the game goes to the background: what
// the background's listeners write is on the disk when the call returns.
TEST_F(SlowDisk, WhatTheBackgroundEventWritesIsWaitedForToo) {
    eng::Application& app = eng::Application::getInstance();
    app.getEventDispatcher().addCustomEventListener(AppDelegate::EVENT_DID_ENTER_BACKGROUND,
                                                    [](eng::EventCustom*) { kel::Storage::write("num_berries", 12); });
    app.enterBackground();
    EXPECT_EQ(savedText(), "num_berries=12\n");
}

} // namespace
