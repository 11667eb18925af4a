// Which popup a menu shows: the ads popup on the first menu and then not
// again for three minutes, the rating popup for a player who has completed
// enough quests and not rated, and never both.

#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "engine/io/Random.h"
#include "kel/Settings.h"
#include "services/AdsPopup.h"
#include "ui/Popup.h"

namespace menu_test {
namespace {

class MenuPopups : public MenuTest {
protected:
    // The ads popup shown just now, so only the rating rule decides.
    static void adsJustShown() {
        // The seam sets both times together, so the rating popup's own time is read and passed
        // back unchanged.
        MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), MenuSceneTestSeam::ratingPopupLastShown());
    }
};

// `rated` and `completedQuests` are the player's state before the menu is made; `shown` is whether
// the rating popup must then be up.
struct RatingCase {
    const char* name;
    bool rated;
    int completedQuests;
    bool shown;
};

class RatingRule : public MenuPopups, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(RatingRule, ShowsTheRatingPopupOnlyToAnUnratedPlayerWithFourQuests) {
    GameState::setRated(GetParam().rated);
    GameState::setNumCompletedQuests(GetParam().completedQuests);
    adsJustShown();
    // Thirty frames are half a second, enough for a due popup to have appeared; checking sooner
    // could mistake a late one for none.
    MenuScene* menu = startMenu(false, 30);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getRatingPopup()->isShowing(), GetParam().shown);
    EXPECT_FALSE(menu->getAdsPopup()->isShowing());
}

// Three and four quests sit on either side of the limit, and the rated player has ten, so there
// the rating alone is what holds the popup back.
INSTANTIATE_TEST_SUITE_P(Players, RatingRule,
                         ::testing::Values(RatingCase{"rated", true, 10, false},
                                           RatingCase{"three_quests", false, 3, false},
                                           RatingCase{"four_quests", false, 4, true},
                                           RatingCase{"many_quests", false, 40, true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(MenuPopups, TheRatingPopupComesAgainOnlyAfterFourMinutes) {
    GameState::setNumCompletedQuests(5);
    adsJustShown();
    ASSERT_TRUE(startMenu(false, 30)->getRatingPopup()->isShowing());
    adsJustShown();
    // A single frame of 200 s moves the game clock as far as 12000 normal ones would. With the
    // half second stepped before it, the popup's four minutes (240 s) are not yet over.
    eng::Application::getInstance().mainLoop(200); // 200 s later
    EXPECT_FALSE(startMenu(false, 30)->getRatingPopup()->isShowing());
    // The ads popup is stamped again because its three minutes must not run out: only 41 s pass
    // before the next menu, so the rating rule decides. For the rating popup it is now more than
    // 241 s since it was shown.
    adsJustShown();
    eng::Application::getInstance().mainLoop(41);
    EXPECT_TRUE(startMenu(false, 30)->getRatingPopup()->isShowing());
}

TEST_F(MenuPopups, TwoMenusWithinThreeMinutesShowTheAdsPopupOnlyOnTheFirst) {
    MenuScene* first = startMenu();
    EXPECT_TRUE(first->getAdsPopup()->isShowing()) << "the first menu after launch";
    // The time is taken when the menu is made, before its two frames, so it lies two steps behind
    // the clock.
    EXPECT_NEAR(MenuSceneTestSeam::adsPopupLastShown(), kel::Settings::now() - 2 * DT, 1e-6);
    stepSeconds(60);
    MenuScene* second = startMenu();
    EXPECT_FALSE(second->getAdsPopup()->isShowing()) << "a minute later";
    // Counted from the first menu this makes a little over 185 s. It also shows that the second
    // menu, which held the popup back, did not renew the time: from there only about 125 s have
    // passed.
    eng::Application::getInstance().mainLoop(125); // just over three minutes after the first
    EXPECT_TRUE(startMenu()->getAdsPopup()->isShowing());
}

// Forgetting both times in each round makes both popups due again, so the seed is what differs
// between rounds. Twelve seeds are tried so that each popup gets to win at least once.
TEST_F(MenuPopups, WhenBothAreDueExactlyOneShowsAndEitherMayWin) {
    GameState::setNumCompletedQuests(4);
    int ads = 0, rating = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        MenuSceneTestSeam::forgetPopups();
        eng::RandomEngine::seed(seed);
        MenuScene* menu = startMenu(false, 30);
        const bool adsShown = menu->getAdsPopup()->isShowing();
        const bool ratingShown = menu->getRatingPopup()->isShowing();
        EXPECT_NE(adsShown, ratingShown) << "seed " << seed;
        ads += adsShown;
        rating += ratingShown;
    }
    EXPECT_GT(ads, 0);
    EXPECT_GT(rating, 0);
}

TEST_F(MenuPopups, ADueRatingPopupPlacesTheMenuAtOnceAndShowsOnTheNextFrame) {
    GameState::setNumCompletedQuests(4);
    adsJustShown();
    // The menu is made by hand because startMenu steps frames before it returns, and the logo's
    // place has to be checked before the first one.
    MenuScene* menu = MenuScene::create(false);
    eng::Application::getInstance().replaceScene(menu);
    // On the view of 1280 by 720 this is the point (640, 547.2).
    const eng::Vec2 target(0.5f * 1280, 0.76f * 720);
    EXPECT_EQ(menu->getLogoHolder()->getPosition(), target) << "placed, not flown in";
    EXPECT_FALSE(menu->getRatingPopup()->isShowing());
    step(2);
    EXPECT_TRUE(menu->getRatingPopup()->isShowing());
    EXPECT_EQ(menu->getLogoHolder()->getPosition(), target);
    EXPECT_EQ(timesPlayed("intro_buttons"), 1u);
}

TEST_F(MenuPopups, TheAdsPopupKeepsTheMenusButtonsFromItsOwnAndTheIntroSilent) {
    MenuScene* menu = startMenu(false, 60);
    ASSERT_TRUE(menu->getAdsPopup()->isShowing());
    // LOCKED, not HIDDEN: the play button is found in the scene but a lock keeps it from being
    // pressed.
    EXPECT_EQ(pressStatus("menu.play"), Status::LOCKED);
    EXPECT_EQ(timesPlayed("intro_buttons"), 0u) << "the buttons pop in behind the ads popup";
    EXPECT_TRUE(wasSent("requestGameServicesLoginState"));
    // The order counts here: the message that makes the ads visible must be the last one sent,
    // after the request for the login state.
    EXPECT_EQ(sent().back(), (Message{"setAdsVisible", R"({"visible":true})"}));
}

} // namespace
} // namespace menu_test
