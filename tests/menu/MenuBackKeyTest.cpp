// The back key in the menu: the first of its rules that matches applies —
// the video result popup, the ads popup once it can close, the rating
// popup, the settings popup, the shop, the shop's not-enough-berries popup —
// and nothing happens while a video ad asked for by the shop plays. (In the
// main menu with nothing in front it ends the program: tests/program.)

#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "engine/app/Application.h"
#include "kel/Settings.h"
#include "menu/SettingsPanel.h"
#include "menu/Shop.h"
#include "services/AdsPopup.h"
#include "ui/Popup.h"

namespace menu_test {
namespace {

// What is in front when the back key comes, and what shows after it.
struct Front {
    bool ads = false, closable = false, videoResult = false, rating = false, settings = false, shop = false,
         notEnoughBerries = false, videoPlaying = false;
};
struct Shown {
    bool ads = false, videoResult = false, rating = false, settings = false, notEnoughBerries = false;
    const char* view = "menu";
};
struct BackCase {
    const char* name;
    Front before;
    Shown after;
};

class BackKey : public MenuTest, public ::testing::WithParamInterface<BackCase> {
protected:
    void open(MenuScene* menu, const Front& front) {
        if (front.closable) {
            while (!menu->getAdsPopup()->isClosable()) stepSeconds(0.5f);
        }
        if (front.shop) {
            ASSERT_EQ(press("menu.shop"), Status::READY);
            stepSeconds(1);
        }
        _notEnoughBerries = menu->getShopLayer()->getNotEnoughBerriesPopup();
        _videoResult = menu->getVideoResultPopup();
        if (front.settings) {
            ASSERT_EQ(press("menu.settings"), Status::READY);
            stepSeconds(0.5f);
        }
        if (front.rating) menu->getRatingPopup()->show(0);
        if (front.notEnoughBerries) _notEnoughBerries->show(0);
        if (front.videoResult) _videoResult->show(0);
        MenuSceneTestSeam::setVideoRequestedFromShop(menu, front.videoPlaying);
        step(1);
    }

    Popup* _notEnoughBerries = nullptr;
    Popup* _videoResult = nullptr;
};

TEST_P(BackKey, FollowsTheFirstRuleThatMatches) {
    const BackCase& c = GetParam();
    if (!c.before.ads) MenuSceneTestSeam::setPopupsLastShown(kel::Settings::now(), kel::Settings::now());
    MenuScene* menu = startMenu(false, 40);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getAdsPopup()->isShowing(), c.before.ads);
    open(menu, c.before);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(menu->getSettingsPopup()->isShowing(), c.before.settings);

    backKey();
    stepSeconds(0.5f);
    ASSERT_EQ(running(), menu) << "the menu stays";
    EXPECT_FALSE(eng::Application::getInstance().isEnded());
    EXPECT_EQ(menu->getAdsPopup()->isShowing(), c.after.ads);
    EXPECT_EQ(_videoResult->isShowing(), c.after.videoResult);
    EXPECT_EQ(menu->getRatingPopup()->isShowing(), c.after.rating);
    EXPECT_EQ(menu->getSettingsPopup()->isShowing(), c.after.settings);
    EXPECT_EQ(_notEnoughBerries->isShowing(), c.after.notEnoughBerries);
    EXPECT_EQ(menu->getCurrentView(), c.after.view);
    EXPECT_EQ(menu->getMenuLayer()->isVisible(), std::string(c.after.view) == "menu");
    EXPECT_EQ(menu->getShopLayer()->isVisible(), std::string(c.after.view) == "shop");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BackKey,
    ::testing::Values(
        // 1: the video result popup, even over the ads popup.
        BackCase{"VideoResultPopup", {.ads = true, .videoResult = true}, {.ads = true}},
        // 2: the ads popup, only once it can close.
        BackCase{"AdsPopupCountingDown", {.ads = true}, {.ads = true}},
        BackCase{"AdsPopupClosable", {.ads = true, .closable = true}, {}},
        // 3, 4: the rating and the settings popup.
        BackCase{"RatingPopup", {.rating = true}, {}}, BackCase{"SettingsPopup", {.settings = true}, {}},
        // 6: the shop goes back to the main menu.
        BackCase{"Shop", {.shop = true}, {}},
        // 7: the shop's not-enough-berries popup closes, the shop stays.
        BackCase{"NotEnoughBerriesPopup", {.shop = true, .notEnoughBerries = true}, {.view = "shop"}},
        // Nothing at all while the shop's video ad plays.
        BackCase{"WhileTheShopsVideoAdPlays", {.settings = true, .videoPlaying = true}, {.settings = true}}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
} // namespace menu_test
