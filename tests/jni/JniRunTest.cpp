// A player's session through libvelmora.so as a phone runs it: the JVM
// loads the library, the Java host creates the game on an offscreen surface,
// the menu comes up, taps close the ads popup and start a run, a finger held
// on the left half makes the creature dive, the app goes to the background
// and comes back, and the game is destroyed without leaving anything of
// itself behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "AllocationCounter.h"
#include "JniFixture.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "game/Character.h"
#include "game/GameScene.h"
#include "menu/MenuScene.h"
#include "services/AdsPopup.h"

namespace {

using jni_test::JniGame;
using jni_test::NativeCalls;

template <typename T>
T* running() {
    return dynamic_cast<T*>(eng::Application::getInstance().getRunningScene());
}

// From the menu, as a player: close the ads popup once it lets itself be
// closed, then press play. The run's scene, or null.
GameScene* playFromTheMenu(JniGame& game) {
    for (int frame = 0; frame < 60 * 20; frame += 12) {
        if (GameScene* scene = running<GameScene>()) return scene;
        if (auto close = game.buttonCentre("ads.close")) game.tap(*close);
        else if (auto play = game.buttonCentre("menu.play")) game.tap(*play);
        game.frames(10);
    }
    return running<GameScene>();
}

// The back key on the main menu ends the game; the library tells the shell,
// which closes the app.
TEST(JniRun, TheBackKeyOnTheMainMenuEndsTheGameAndTheShellHearsIt) {
    JniGame game("back-key-ends");
    ASSERT_TRUE(game.start());
    for (int frame = 0; frame < 600 && !running<MenuScene>(); ++frame) game.frames(1);
    ASSERT_NE(running<MenuScene>(), nullptr);
    // Past the ads popup, to the main menu with nothing open.
    for (int frame = 0; frame < 60 * 20 && !game.buttonCentre("menu.play"); frame += 11) {
        if (auto close = game.buttonCentre("ads.close")) game.tap(*close);
        game.frames(10);
    }
    ASSERT_TRUE(game.buttonCentre("menu.play")) << "the main menu takes input";
    EXPECT_FALSE(NativeCalls::hasEnded());
    NativeCalls::backKey();
    game.frames(3);
    EXPECT_TRUE(NativeCalls::hasEnded());
    game.frames(3); // a shell may draw on until it closes
    EXPECT_TRUE(NativeCalls::hasEnded());
    game.stop();
    EXPECT_FALSE(NativeCalls::hasEnded()) << "a new game starts afresh";
}

// One session of a player; the checks fail the test when `check` is set.
void playASession(const std::string& name, bool check) {
    JniGame game(name);
    ASSERT_TRUE(game.start());
    for (int frame = 0; frame < 600 && !running<MenuScene>(); ++frame) game.frames(1);
    ASSERT_NE(running<MenuScene>(), nullptr) << "the loading scene hands over to the menu";

    // The loading scene set the ads up through the bridge; the Java side's
    // services answered from their thread, the game took it in a frame.
    game.settle();
    const std::vector<std::string> journal = game.host->takeJournal();
    if (check) {
        EXPECT_EQ(AdsPopup::getExternalBannerWidth(), 320);
        EXPECT_TRUE(AdsPopup::isExternalBannerLoaded());
        EXPECT_NE(std::find(journal.begin(), journal.end(), "ads"), journal.end());
    }

    for (int i = 0; i < 8; ++i) GameState::setTutorialCompleted(i, true);
    GameScene* scene = playFromTheMenu(game);
    ASSERT_NE(scene, nullptr) << "taps on ads.close and menu.play start a run";
    game.frames(60);
    Character* character = scene->getCharacter();
    ASSERT_NE(character, nullptr);
    EXPECT_FALSE(character->isDiving());

    // A finger from another thread (a phone's UI thread) on the left half.
    game.host->touchFromThread(0, 5, JniGame::WIDTH * 0.25f, JniGame::HEIGHT * 0.5f);
    EXPECT_FALSE(character->isDiving()) << "queued for the render thread's next frame";
    game.frames(1);
    EXPECT_TRUE(character->isDiving());
    game.host->touchFromThread(1, 5, JniGame::WIDTH * 0.3f, JniGame::HEIGHT * 0.6f);
    game.frames(30);
    EXPECT_TRUE(character->isDiving()) << "held while the finger stays down";
    game.host->touchFromThread(2, 5, JniGame::WIDTH * 0.3f, JniGame::HEIGHT * 0.6f);
    game.frames(1);
    EXPECT_FALSE(character->isDiving());
    const float distance = character->getPassedDistanceInMeters();
    EXPECT_GT(distance, 0.0f);

    // The background: the frame loop stops, the run pauses; the foreground
    // starts the loop again.
    eng::Application& app = eng::Application::getInstance();
    NativeCalls::pause();
    EXPECT_FALSE(app.isAnimating());
    const auto frames = app.getTotalFrames();
    game.frames(30);
    EXPECT_EQ(app.getTotalFrames(), frames);
    EXPECT_EQ(character->getPassedDistanceInMeters(), distance);
    NativeCalls::resume();
    EXPECT_TRUE(app.isAnimating());
    game.frames(30);
    EXPECT_EQ(app.getTotalFrames(), frames + 30);
    EXPECT_EQ(running<GameScene>(), scene);
    if (check) {
        EXPECT_GT(jni_test::liveLibraryAllocations(), 1000u) << "the counter sees the game's objects";
    }

    game.stop();
    EXPECT_FALSE(eng::Application::hasInstance());
}

TEST(JniRun, APlayerStartsARunAndDivesAndTheGameGoesToTheBackgroundAndLeavesNothingBehind) {
    // A first session fills what lives for the process (texts, the handler
    // table, sound names, names reported once); a second one must end where
    // the first ended.
    playASession("first", false);
    const std::size_t afterFirst = jni_test::liveLibraryAllocations();
    playASession("second", true);
    EXPECT_EQ(jni_test::liveLibraryAllocations(), afterFirst) << "allocations of the game left after destroy";
}

} // namespace
