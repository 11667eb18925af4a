// The menu's buttons as a player presses them: play, shop, highscores with
// its sign-in, settings, and the rating popup's store button.

#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "core/Cache.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/sprite/Sprite.h"
#include "game/GameScene.h"
#include "kel/Button.h"
#include "kel/Settings.h"
#include "menu/InfoMarker.h"
#include "menu/SettingsPanel.h"
#include "menu/Shop.h"
#include "services/GameServices.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "ui/Popup.h"

namespace menu_test {
namespace {

// The tests press buttons by name, let frames pass, and then look at the menu's state, the sounds
// played and the messages sent to the platform shell. The shell's answers are played in with
// receive().
class MenuButtons : public MenuTest {
protected:
    // A menu without a popup in front, its buttons popped in.
    MenuScene* quietMenu() {
        // Setting both times to now keeps the ads popup (first) and the rating popup (second) from
        // coming up. It has to happen before startMenu(), because the menu decides on its popups
        // as it starts.
        MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
        MenuScene* menu = startMenu(false, 60);
        // ASSERT_NE cannot be used here, since it returns without a value and this method returns
        // a pointer.
        EXPECT_NE(menu, nullptr);
        return menu;
    }
};

TEST_F(MenuButtons, PlayFadesTheMusicOutAndShowsTheRun035SecondsLater) {
    MenuScene* menu = quietMenu();
    ASSERT_EQ(sounds().music.file, SoundEngineImpl::fileFor("music_intro"));
    ASSERT_TRUE(sounds().music.playing);
    ASSERT_EQ(press("menu.play"), Status::READY);
    EXPECT_EQ(timesPlayed("button_alt"), 1u);
    EXPECT_TRUE(menu->getPlayButton()->isLocked()) << "the menu closes at once";
    // The press's frame and 0.3 s after it: still the menu, the music gone.
    step(18);
    EXPECT_EQ(running(), menu);
    EXPECT_FALSE(menu->getMenuLayer()->isVisible());
    EXPECT_FALSE(sounds().music.playing) << "faded out over 0.25 s and stopped";
    // At 60 frames a second the 18 frames above are 0.3 s and these 5 bring it to about 0.38 s, so
    // the two checks lie on either side of the 0.35 s change of scene.
    step(5);
    EXPECT_NE(dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene()), nullptr)
        << "the run, 0.35 s after the press";
}

TEST_F(MenuButtons, TheMusicFadesRatherThanStops) {
    quietMenu();
    ASSERT_EQ(press("menu.play"), Status::READY);
    step(6); // a tenth of a second into the fade
    EXPECT_TRUE(sounds().music.playing);
    // The bounds are wide on purpose. An even fade over 0.25 s has lost about 40 percent after 0.1
    // s, while a hard stop or a missing fade falls outside them.
    EXPECT_GT(sounds().music.volume, 0.3f);
    EXPECT_LT(sounds().music.volume, 0.9f);
}

TEST_F(MenuButtons, HighscoresSignsInAndOpensTheLeaderboards) {
    quietMenu();
    // The list is compared as a whole below, so whatever the menu sent while starting has to go
    // first.
    sent().clear();
    ASSERT_EQ(press("menu.highscores"), Status::READY);
    EXPECT_EQ(sent(), (std::vector<Message>{{"setBusyAnimation", R"({"visible":true})"}, {"loginToGameServices", ""}}));
    EXPECT_TRUE(PlatformBridge::isBusy());
    sent().clear();
    // Plays the shell's part: the sign-in was only requested so far, and this answer is what leads
    // on to the leaderboards.
    receive("onReceivedGameServicesLoginState", R"({"loggedIn":true})");
    step(1);
    ASSERT_FALSE(sent().empty());
    // Only the last message is compared, since the answer may cause others before it.
    EXPECT_EQ(sent().back(), (Message{"requestGameServicesHighscores", R"({"list":""})"}));
    EXPECT_TRUE(PlatformBridge::isBusy()) << "until the leaderboard screen answers";
    EXPECT_TRUE(GameState::hasAutomaticGameServicesLogin());

    // A later login answer that nobody asked for opens nothing.
    sent().clear();
    // The first answer used up the request made by the press. Without that, a sign-in the player
    // did not start from this button would open the leaderboards over the menu.
    receive("onReceivedGameServicesLoginState", R"({"loggedIn":true})");
    step(1);
    EXPECT_FALSE(wasSent("requestGameServicesHighscores"));
}

TEST_F(MenuButtons, HighscoresWithoutSignInOrWhileBusyOpensNothing) {
    quietMenu();
    ASSERT_EQ(press("menu.highscores"), Status::READY);
    receive("onReceivedGameServicesLoginState", R"({"loggedIn":false})");
    step(1);
    EXPECT_FALSE(wasSent("requestGameServicesHighscores"));
    EXPECT_FALSE(GameState::hasAutomaticGameServicesLogin());
    // A refused sign-in has to end the busy state as well. If it stayed set, the next press would
    // be ignored, as the second half of this test shows.
    EXPECT_FALSE(PlatformBridge::isBusy());

    PlatformBridge::setBusy(true);
    // Cleared after setBusy(), so that only what the press itself sends is looked at.
    sent().clear();
    ASSERT_EQ(press("menu.highscores"), Status::READY);
    EXPECT_FALSE(wasSent("loginToGameServices")) << "a platform operation runs";
    // One sound for each of the two presses in this test, so the busy check comes after the sound
    // or apart from it.
    EXPECT_EQ(timesPlayed("button_alt"), 2u) << "the press still sounds";
}

TEST_F(MenuButtons, ShopClosesTheMainMenuAndOpensTheShopView) {
    MenuScene* menu = quietMenu();
    ASSERT_EQ(press("menu.shop"), Status::READY);
    // Long enough for the change of view to finish; the checks below are on its end state.
    stepSeconds(1);
    EXPECT_EQ(menu->getCurrentView(), "shop");
    EXPECT_FALSE(menu->getMenuLayer()->isVisible());
    EXPECT_TRUE(menu->getShopLayer()->isVisible());
    EXPECT_EQ(menu->getBlurredBackground()->getOpacity(), 255);
    EXPECT_EQ(pressStatus("menu.play"), Status::HIDDEN);
    EXPECT_TRUE(menu->getPlayButton()->isLocked());
}

// Here the shop is chosen by the first argument of startMenu() and no button is pressed, so the
// view must be right from the start of the scene.
TEST_F(MenuButtons, AMenuMadeForTheShopOpensOnIt) {
    MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
    MenuScene* menu = startMenu(true, 60);
    EXPECT_EQ(menu->getCurrentView(), "shop");
    EXPECT_FALSE(menu->getMenuLayer()->isVisible());
    EXPECT_TRUE(menu->getShopLayer()->isVisible());
}

TEST_F(MenuButtons, TheSettingsButtonOpensAndClosesThePanelAndStaysUsable) {
    MenuScene* menu = quietMenu();
    ASSERT_EQ(press("menu.settings"), Status::READY);
    stepSeconds(0.5f);
    ASSERT_TRUE(menu->getSettingsPopup()->isShowing());
    // Locked and hidden are checked apart: the lock is the button's own state, while the press
    // status also tells whether the player could reach it.
    EXPECT_TRUE(menu->getPlayButton()->isLocked());
    EXPECT_EQ(pressStatus("menu.play"), Status::HIDDEN) << "faded out behind the panel";
    EXPECT_EQ(menu->getBlurredBackground()->getOpacity(), 255);
    EXPECT_EQ(menu->getLogoHolder()->getOpacity(), 0);
    // The settings button closes it again …
    ASSERT_EQ(press("menu.settings"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_FALSE(menu->getSettingsPopup()->isShowing());
    EXPECT_EQ(pressStatus("menu.play"), Status::READY);
    EXPECT_EQ(menu->getLogoHolder()->getOpacity(), 255);
    // Counted before the panel is opened again. The one sound belongs to the closing press, so
    // opening must not play it.
    EXPECT_EQ(timesPlayed("button_back"), 1u);
    // … and so does the panel's own close button.
    ASSERT_EQ(press("menu.settings"), Status::READY);
    stepSeconds(0.5f);
    ASSERT_EQ(press("settings.close"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_FALSE(menu->getSettingsPopup()->isShowing());
    EXPECT_EQ(pressStatus("menu.play"), Status::READY);
}

TEST_F(MenuButtons, TheRatingPopupsStoreButtonRatesAndOpensTheStore) {
    GameState::setNumCompletedQuests(4);
    // Writing the rating popup's own time back leaves it unchanged, and only the ads popup is held
    // off. Together with the four completed quests this brings the rating popup up.
    MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), MenuSceneTestSeam::ratingPopupLastShown());
    MenuScene* menu = startMenu(false, 40);
    ASSERT_TRUE(menu->getRatingPopup()->isShowing());
    EXPECT_TRUE(menu->getPlayButton()->isLocked());
    EXPECT_EQ(menu->getSettingsButton()->getOpacity(), 0) << "the settings button fades behind the popup";
    ASSERT_EQ(press("rating.rate"), Status::READY);
    // The press does three things: it marks the game as rated, opens the store and closes the
    // popup. The first two are checked without another step.
    EXPECT_TRUE(GameState::isRated());
    EXPECT_TRUE(wasSent("openAppInStore"));
    stepSeconds(0.5f);
    EXPECT_FALSE(menu->getRatingPopup()->isShowing());
    EXPECT_EQ(pressStatus("menu.play"), Status::READY);
    EXPECT_EQ(menu->getSettingsButton()->getOpacity(), 255);
}

TEST_F(MenuButtons, TheRatingPopupsCloseButtonOnlyCloses) {
    // Same start as in the test before, so the difference in the result comes from the button
    // alone.
    GameState::setNumCompletedQuests(4);
    MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), MenuSceneTestSeam::ratingPopupLastShown());
    MenuScene* menu = startMenu(false, 40);
    ASSERT_EQ(press("rating.close"), Status::READY);
    stepSeconds(0.5f);
    EXPECT_FALSE(menu->getRatingPopup()->isShowing());
    EXPECT_FALSE(GameState::isRated());
    EXPECT_FALSE(wasSent("openAppInStore"));
}

TEST_F(MenuButtons, TheShopButtonsMarkerShowsWhileAnUpgradeIsAffordable) {
    MenuScene* poor = quietMenu();
    EXPECT_FALSE(poor->getShopButtonMarker()->isShown());
    EXPECT_EQ(poor->getShopButtonMarker()->getSprite()->getOpacity(), 0);
    GameState::setNumBerries(100000);
    // A second menu is started after the berries change, so this covers the marker's state in a
    // new menu and not an update while one is open.
    MenuScene* rich = quietMenu();
    EXPECT_TRUE(rich->getShopButtonMarker()->isShown());
    EXPECT_EQ(rich->getShopButtonMarker()->getSprite()->getOpacity(), 255);
}

TEST_F(MenuButtons, AFriendsBestDistanceReachingTheMenuKeepsTheirPictureForTheNextRun) {
    // The cache outlives a single menu, so a picture left by an earlier test could otherwise
    // satisfy the checks below.
    Cache::erase(GameServices::PLAYER_IMAGES_CACHE_KEY);
    quietMenu();
    // One opaque red pixel, as the shell sends a picture: Base64 of RGBA.
    receive("onReceivedGameServicesFriendDistanceHighscore",
            R"({"playerId":"ann","playerName":"Ann","base64ImageData":"/wAA/w==","imageWidth":1,"imageHeight":1,)"
            R"("distance":1520})");
    step(1);
    const auto* images = Cache::get<PlayerImages>(GameServices::PLAYER_IMAGES_CACHE_KEY);
    // Stops the test here when nothing was cached, because the lines below read through the
    // pointer.
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->sprites.count("ann"), 1u);
    EXPECT_EQ(images->sprites.at("ann")->getContentSize(), eng::Size(1, 1)) << "the sent picture, not the fallback";

    // The next request for friends tells the shell that the picture is here.
    sent().clear();
    // The friend's id has to appear in the request's parameter, which shows that the cached
    // pictures are taken into account when it is built.
    GameServices::requestFriendsDistanceHighscores();
    ASSERT_FALSE(sent().empty());
    EXPECT_NE(sent().back().parameter.find("ann"), std::string::npos) << sent().back();
}

} // namespace
} // namespace menu_test
