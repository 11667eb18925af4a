// System messages, the busy indicator, the banner and the video-ad screen,
// sent by the game and answered by the desktop shell on its own thread.

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "services/AdsPopup.h"
#include "services/PlatformBridge.h"
#include "shell/services/AdsService.h"

namespace {

using shell_test::ShellTest;

TEST_F(ShellTest, AMessageShowsAToastForAFewSeconds) {
    startShell();
    PlatformBridge::showMessage("No video ad available \"now\"");
    run(0.1f);
    ASSERT_TRUE(overlay->getToast().has_value());
    EXPECT_EQ(overlay->getToast()->text, "No video ad available \"now\"");
    run(overlay->getTiming().toastSeconds);
    EXPECT_FALSE(overlay->getToast().has_value());
}

TEST_F(ShellTest, TheSpinnerShowsWhileTheGameIsBusy) {
    startShell();
    PlatformBridge::setBusy(true);
    run(0.1f);
    EXPECT_TRUE(overlay->isSpinnerVisible());
    PlatformBridge::setBusy(false);
    run(0.1f);
    EXPECT_FALSE(overlay->isSpinnerVisible());
}

TEST_F(ShellTest, InitAdsReportsTheBannerWidthAndThenThatItLoaded) {
    // These values are static and may be left over from an earlier test, so they are reset;
    // otherwise the checks below could pass without any report from the shell.
    AdsPopup::setExternalBannerWidth(0);
    AdsPopup::setExternalBannerLoaded(false);
    startShell();
    PlatformBridge::controlAds("init", "");
    settle();
    // 320 is the bannerWidth that defaultConfig() sets.
    EXPECT_EQ(AdsPopup::getExternalBannerWidth(), 320);
    EXPECT_TRUE(AdsPopup::isExternalBannerLoaded());

    PlatformBridge::controlAds("setVisible", "true");
    run(0.1f);
    EXPECT_TRUE(overlay->isBannerVisible());
    EXPECT_EQ(overlay->getBannerWidth(), 320);
    PlatformBridge::controlAds("setVisible", "false");
    run(0.1f);
    EXPECT_FALSE(overlay->isBannerVisible());
}

// 300 units at 160 dots per inch are 300 pixels, and at 320 they are 600. On a 1280 pixel screen
// 40 percent is 512, which cuts the 600 down; on 2560 it is 1024, so the 600 stay.
TEST(AdsService, TheBannerIsThreeHundredUnitsAtTheDensityAndAtMostFortyPercentOfTheScreen) {
    EXPECT_EQ(shell::AdsService::bannerWidthFor(1280, 160), 300);
    EXPECT_EQ(shell::AdsService::bannerWidthFor(1280, 320), 512);
    EXPECT_EQ(shell::AdsService::bannerWidthFor(2560, 320), 600);
}

// --- Video ads -------------------------------------------------------------------------------

struct AdCase {
    shell::VideoAdChoice choice;
    std::vector<std::string> states;
};

class VideoAd : public ShellTest, public ::testing::WithParamInterface<AdCase> {};

TEST_P(VideoAd, ReportsItsStatesInOrderOnTheMainThread) {
    auto config = defaultConfig();
    config.videoAds = GetParam().choice;
    startShell(config);
    PlatformBridge::playVideoAd(false);
    // Long enough for the whole ad and for the headless overlay to close it by itself, with half a
    // second to spare. settle() then delivers what was reported last.
    run(overlay->getTiming().adSeconds + overlay->getTiming().adAutoCloseSeconds + 0.5f);
    settle();
    EXPECT_EQ(scene->calls, GetParam().states);
    for (const auto& thread : scene->threads) EXPECT_EQ(thread, mainThread);
    EXPECT_FALSE(overlay->getAd().has_value());
}

// The completed state is what tells a finished ad from a skipped one. An unavailable ad never
// starts, so it has no ended state either.
INSTANTIATE_TEST_SUITE_P(Choices, VideoAd,
                         ::testing::Values(AdCase{shell::VideoAdChoice::COMPLETE,
                                                  {"video:started", "video:completed", "video:ended"}},
                                           AdCase{shell::VideoAdChoice::SKIP, {"video:started", "video:ended"}},
                                           AdCase{shell::VideoAdChoice::UNAVAILABLE, {"video:unavailable"}}));

TEST_F(ShellTest, TheAdCompletesAfterItsLengthAndClosingItEndsIt) {
    startShell();
    PlatformBridge::playVideoAd(true);
    run(0.2f);
    ASSERT_TRUE(overlay->getAd().has_value());
    EXPECT_TRUE(overlay->getAd()->sound);
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"video:started"}));
    // This brings the ad to 0.2 + adSeconds - 0.5, which is 0.3 seconds short of its length. The
    // next run takes it 0.7 seconds past, and it must still be on screen then, or pressClose()
    // would have nothing to close.
    run(overlay->getTiming().adSeconds - 0.5f);
    EXPECT_EQ(scene->calls.size(), 1u) << "not completed before its length";
    run(1.0f);
    EXPECT_EQ(scene->calls.back(), "video:completed");
    EXPECT_TRUE(overlay->pressClose());
    settle();
    EXPECT_EQ(scene->calls.back(), "video:ended");
}

// One second has to be less than adSeconds for this to be an early close. The game is told that
// the ad ended, but the completed state is left out.
TEST_F(ShellTest, ClosingTheAdEarlyEndsItWithoutTheReward) {
    startShell();
    PlatformBridge::playVideoAd(true);
    run(1.0f);
    overlay->pressClose();
    settle();
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"video:started", "video:ended"}));
}

// The second request is answered at once and leaves the first ad alone: there is no second start,
// and no end for the one still showing.
TEST_F(ShellTest, ASecondAdWhileOneShowsIsUnavailable) {
    startShell();
    PlatformBridge::playVideoAd(true);
    run(0.2f);
    PlatformBridge::playVideoAd(true);
    run(0.2f);
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"video:started", "video:unavailable"}));
}

} // namespace
