// Launching the game: the steps the delegate takes on the engine, and the
// trips to the background and back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/AppDelegate.h"
#include "app/AppViews.h"
#include "app/PreloadScene.h"
#include "core/Cache.h"
#include "core/StorageSandbox.h"
#include "engine/base/Log.h"
#include "engine/event/EventDispatcher.h"
#include "kel/Globals.h"

namespace {

// Gives each test a new application, a locale file with English and German columns, and an
// encrypted store file. The sandbox is a member, so it is built before SetUp and destroyed only
// after TearDown has ended the application.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::setLogEnabled(false);
        // The application and LOCALE are global, so whatever an earlier test left in them has to
        // go first.
        eng::Application::destroyInstance();
        LOCALE.clear();
        std::filesystem::create_directories(sandbox.dir + "data");
        StorageSandbox::writeBytes(
            sandbox.dir + "data/locale.csv",
            "#;en;de\r\nplay;Play;Spielen\r\nquote;\"say \"\"hi\"\"\";\"sag \"\"hallo\"\"\"\r\n");
        // Read back by the launch test, which asks for num_berries with a default of 0, so a 42
        // there can only come from this file.
        StorageSandbox::writeBytes(sandbox.dir + std::string(AppDelegate::APPLICATION_ID) + ".gmdat.x",
                                   StorageSandbox::encrypt("num_berries=42\n"));
        eng::Application& app = eng::Application::getInstance();
        app.setView(std::make_unique<FixedView>(eng::Size(1280, 720)));
        app.setDPI(160);
        app.setCurrentLanguageCode("de_DE");
    }
    void TearDown() override {
        eng::Application::destroyInstance();
        eng::setLogEnabled(true);
    }
    StorageSandbox sandbox{"app-delegate", false};
};

TEST_F(AppDelegateTest, LaunchBringsTheGameUpAndRunsTheLoadingScene) {
    eng::Application& app = eng::Application::getInstance();
    app.setFixedRandomSeed(5);
    // Draws the first number of seed 5 in advance. The launch has to seed the generator again with
    // the application's seed, or the later draw would give the second number of the sequence
    // instead.
    srand48(5);
    const long expectedRandom = lrand48();

    AppDelegate delegate;
    app.setDelegate(&delegate);
    ASSERT_TRUE(app.launch());

    auto* files = dynamic_cast<FileUtilsCrypt*>(eng::FileUtils::getInstance());
    ASSERT_NE(files, nullptr) << "the encrypting file utility is installed";
    EXPECT_EQ(files->getWritablePath(), sandbox.dir);
    // This also requires that nothing in the launch draws from the generator after seeding it.
    EXPECT_EQ(lrand48(), expectedRandom) << "seeded with the application's seed";
    EXPECT_EQ(SCREEN_WIDTH, 1280);
    EXPECT_EQ(SCREEN_HEIGHT, 720);
    EXPECT_EQ(UI_UNIT, 44);
    EXPECT_EQ(app.getDesignResolutionSize(), eng::Size(1280, 720));
    EXPECT_EQ(kel::Storage::read("num_berries", 0), 42) << "the store of the application's identifier";
    EXPECT_EQ(kel::Storage::getFilename(), sandbox.dir + "com.velmora.game.gmdat");
    // The code de_DE selects the de column, the header row adds no entry, and the doubled quotes
    // inside a quoted field come out as single ones.
    EXPECT_EQ(LOCALE, (std::map<std::string, std::string>{{"play", "Spielen"}, {"quote", "sag \"hallo\""}}));
    EXPECT_EQ(GFX_DEFAULT_SET, "q4");
    EXPECT_NE(dynamic_cast<PreloadScene*>(app.getRunningScene()), nullptr);
}

TEST_F(AppDelegateTest, AnUnknownLanguageShowsEnglishAndASmallScreenTheSmallerSet) {
    eng::Application& app = eng::Application::getInstance();
    // The locale file has no fr column, so the texts are expected from the en column.
    app.setCurrentLanguageCode("fr_FR");
    app.setView(std::make_unique<FixedView>(eng::Size(1024, 1024)));
    AppDelegate delegate;
    app.setDelegate(&delegate);
    ASSERT_TRUE(app.launch());
    EXPECT_EQ(LOCALE.at("play"), "Play");
    EXPECT_EQ(SCREEN_HEIGHT, 768);
    EXPECT_EQ(GFX_DEFAULT_SET, "q3");
}

TEST_F(AppDelegateTest, ABrokenLocaleFileStillLaunches) {
    const std::pair<const char*, std::string> cases[] = {
        {"only a header", "#;en;de\n"},
        {"empty", ""},
        {"an unbalanced quote", "#;en;de\nplay;\"Play;Spielen\n"},
        {"control bytes and no key column", "\x01\x02;\x03\nen;de\n\x7f\x1b"},
    };
    // The application is replaced and LOCALE emptied on every pass, because the launch of the pass
    // before, like SetUp, leaves its state behind.
    for (const auto& [what, text] : cases) {
        StorageSandbox::writeBytes(sandbox.dir + "data/locale.csv", text);
        eng::Application::destroyInstance();
        LOCALE.clear();
        eng::Application& app = eng::Application::getInstance();
        app.setView(std::make_unique<FixedView>(eng::Size(1280, 720)));
        app.setCurrentLanguageCode("de");
        AppDelegate delegate;
        app.setDelegate(&delegate);
        ASSERT_TRUE(app.launch()) << what;
        EXPECT_NE(dynamic_cast<PreloadScene*>(app.getRunningScene()), nullptr) << what;
        // An empty LOCALE passes as well. Of the four texts only the one with the unbalanced quote
        // contains Spielen, and there it must not turn up as a translation of its own.
        for (const auto& [key, value] : LOCALE) EXPECT_NE(value, "Spielen") << what << ": " << key;
    }
}

TEST_F(AppDelegateTest, WithoutAViewTheLaunchFails) {
    eng::Application& app = eng::Application::getInstance();
    // Takes away the view that SetUp installed; no factory is set yet, so the delegate has nothing
    // to show the game in.
    app.setView(nullptr);
    AppDelegate delegate;
    app.setDelegate(&delegate);
    EXPECT_FALSE(app.launch());

    // With a view factory the delegate makes its own, titled view.
    std::string title;
    // The factory stores the title it is given, which shows that the delegate called it. The
    // second launch runs on the same application, so the failed one must leave it able to start.
    app.setViewFactory([&](const std::string& t) -> std::unique_ptr<eng::View> {
        title = t;
        return std::make_unique<FixedView>(eng::Size(800, 600));
    });
    EXPECT_TRUE(app.launch());
    EXPECT_EQ(title, "Velmora");
    EXPECT_EQ(SCREEN_WIDTH, 800);
}

TEST_F(AppDelegateTest, BackgroundStopsTheFramesBeforeItsEventAndForegroundRestartsThem) {
    eng::Application& app = eng::Application::getInstance();
    AppDelegate delegate;
    app.setDelegate(&delegate);
    ASSERT_TRUE(app.launch());
    std::vector<std::string> seen;
    app.getEventDispatcher().addCustomEventListener(AppDelegate::EVENT_DID_ENTER_BACKGROUND, [&](eng::EventCustom*) {
        // Records the state at the moment of the event. The checks after enterBackground and
        // enterForeground could not tell whether the frames stopped or restarted before or after
        // the listeners were called.
        seen.push_back(std::string("background, animating ") + (app.isAnimating() ? "yes" : "no"));
    });
    app.getEventDispatcher().addCustomEventListener(AppDelegate::EVENT_WILL_ENTER_FOREGROUND, [&](eng::EventCustom*) {
        seen.push_back(std::string("foreground, animating ") + (app.isAnimating() ? "yes" : "no"));
    });
    app.enterBackground();
    EXPECT_FALSE(app.isAnimating());
    app.enterForeground();
    EXPECT_TRUE(app.isAnimating());
    EXPECT_EQ(seen, (std::vector<std::string>{"background, animating no", "foreground, animating yes"}));
}

TEST_F(AppDelegateTest, TheEndOfTheProcessClearsTheCache) {
    // Declared outside the inner block, because the cache's deleter writes through this pointer
    // while the delegate is being destroyed.
    bool deleted = false;
    {
        // No launch is needed: the end of this block destroys the delegate, and that alone has to
        // run the deleter and remove the entry.
        AppDelegate delegate;
        Cache::write("q3_test", &deleted, [](void* p) { *static_cast<bool*>(p) = true; });
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(Cache::read("q3_test"), nullptr);
}

} // namespace
