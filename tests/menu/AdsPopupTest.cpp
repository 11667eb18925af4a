// The ads popup in the menu: its layout beside the external banner, the
// local banners, the close countdown, the banner's link, and the remote
// banner from the local banner server (tools/banner-server) — a good answer
// replaces the banner and the link; every bad one, and one that comes too
// late, leaves the popup as it was without holding up a frame.


#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "BannerServer.h"
#include "MenuFixture.h"
#include "MenuTestSeam.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "kel/Button.h"
#include "kel/Settings.h"
#include "services/AdsPopup.h"
#include "services/WebLink.h"
#include "support/RenderFixture.h"
#include "support/TestEnv.h"
#include "ui/FastLabel.h"

namespace menu_test {
namespace {

std::string assetPath(const std::string& name) {
    const char* assets = std::getenv("VELMORA_ASSETS");
    return std::string(assets ? assets : "assets") + "/" + name;
}

class AdsPopupTest : public MenuTest {
protected:
    AdsPopup* showingPopup() {
        MenuScene* menu = startMenu();
        EXPECT_TRUE(menu && menu->getAdsPopup()->isShowing());
        return menu ? menu->getAdsPopup() : nullptr;
    }
    static bool showsLocalBanner(AdsPopup* popup, int index) {
        eng::SpriteFrame* frame =
            eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("ads_banner_" + std::to_string(index));
        return !popup->showsRemoteBanner() && popup->getBannerSprite()->isFrameDisplayed(frame);
    }
    static float bannerWidth(AdsPopup* popup) {
        return popup->getBannerSprite()->getContentSize().width * popup->getBannerSprite()->getScaleX();
    }
};

// --- Layout, local banners, countdown, link -------------------------------------------------

struct LayoutCase {
    bool loaded;
    int externalWidth;
    float width, x; // the own banner's, from the popup's centre
};

class Layout : public AdsPopupTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, TheOwnBannerSitsBesideTheExternalOneOrInTheMiddle) {
    AdsPopup::setExternalBannerLoaded(GetParam().loaded);
    AdsPopup::setExternalBannerWidth(GetParam().externalWidth);
    AdsPopup* popup = showingPopup();
    ASSERT_NE(popup, nullptr);
    stepSeconds(0.25f); // one layout at least
    EXPECT_NEAR(bannerWidth(popup), GetParam().width, 0.01f);
    EXPECT_NEAR(popup->getBannerSprite()->getPositionX(), GetParam().x, 0.01f);
    EXPECT_EQ(popup->getBannerSprite()->getPositionY(), 0);
    EXPECT_EQ(popup->getBannerButton()->getPosition(), popup->getBannerSprite()->getPosition());
}

// The screen is 1280 wide.
INSTANTIATE_TEST_SUITE_P(ExternalBanners, Layout,
                         ::testing::Values(LayoutCase{true, 400, 400, 376}, // right edge at 0.45 W
                                           LayoutCase{true, 300, 300, 426}, // the simulated desktop banner
                                           LayoutCase{true, 700, 388, 382}, // no wider than 0.85 W − E
                                           LayoutCase{false, 400, 400, 0},  // centred, as wide as E
                                           LayoutCase{false, 0, 0, 0}));    // nothing reported yet

TEST_F(AdsPopupTest, TwoPopupsInARowNeverShowTheSameLocalBanner) {
    AdsPopup* popup = showingPopup();
    ASSERT_NE(popup, nullptr);
    bool seen[4] = {};
    int last = AdsPopup::getLastLocalBannerIndex();
    for (int i = 0; i < 40; ++i) {
        popup->hide();
        popup->show();
        const int index = AdsPopup::getLastLocalBannerIndex();
        ASSERT_GE(index, 0);
        ASSERT_LE(index, 3);
        EXPECT_NE(index, last) << "show " << i;
        EXPECT_TRUE(showsLocalBanner(popup, index));
        seen[index] = true;
        last = index;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]) << "every local banner comes up";
}

TEST_F(AdsPopupTest, TheCloseButtonReactsOnlyFromTheFifthTickOn) {
    AdsPopup* popup = showingPopup();
    ASSERT_NE(popup, nullptr);
    const double shownAt = kel::Settings::now() - 2 * DT;
    kel::Button* close = popup->getCloseButton();
    FastLabel* digit = nullptr;
    for (eng::Node* child : close->getContent()->getChildren()) {
        if (auto* label = dynamic_cast<FastLabel*>(child)) digit = label;
    }
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->getText(), "5");
    // One tick a second: 4, 3, 2, 1, and the popup can close.
    int tick = 1;
    for (const char* next : {"4", "3", "2", "1", ""}) {
        for (int frame = 0; frame < 70 && digit->isVisible() && digit->getText() != next; ++frame) {
            EXPECT_EQ(pressStatus("ads.close"), Status::LOCKED);
            close->trigger(); // even a press that got through does nothing
            ASSERT_TRUE(popup->isShowing()) << "before tick " << tick;
            EXPECT_FALSE(popup->isClosable());
            step(1);
        }
        EXPECT_NEAR(kel::Settings::now() - shownAt, tick, 0.1) << "tick " << tick;
        ++tick;
    }
    EXPECT_TRUE(popup->isClosable());
    EXPECT_FALSE(digit->isVisible());
    sent().clear();
    ASSERT_EQ(press("ads.close"), Status::READY);
    EXPECT_FALSE(popup->isShowing());
    EXPECT_EQ(timesPlayed("button_back"), 1u);
    EXPECT_EQ(sent(), (std::vector<Message>{{"setAdsVisible", R"({"visible":false})"}}));
    step(1);
    EXPECT_EQ(pressStatus("menu.play"), Status::READY) << "the menu is free again";
}

TEST_F(AdsPopupTest, TheBannerOpensTheAppsPageInTheDevicesLanguage) {
    eng::Application& app = eng::Application::getInstance();
    app.setCurrentLanguageCode("DE_at");
    AdsPopup* popup = showingPopup();
    app.setCurrentLanguageCode("en_GB");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getLink(), "https://velmora.example/de/apps");
    stepSeconds(0.25f);
    sent().clear();
    ASSERT_EQ(press("ads.banner"), Status::READY);
    EXPECT_EQ(sent(), (std::vector<Message>{{"openUrl", R"({"url":"https://velmora.example/de/apps"})"}}));
}

TEST_F(AdsPopupTest, WithoutAWebSiteTheBannerOpensNothing) {
    kel::Settings::setWebSiteUrl("");
    AdsPopup* popup = showingPopup();
    ASSERT_NE(popup, nullptr);
    stepSeconds(0.25f);
    sent().clear();
    ASSERT_EQ(press("ads.banner"), Status::READY);
    EXPECT_FALSE(wasSent("openUrl"));
}

// --- The banner server ---------------------------------------------------------------------

class RemoteBanner : public AdsPopupTest {
protected:
    // Shows the popup against the server and waits for the request to end.
    AdsPopup* showAgainst(const BannerServer& server) {
        EXPECT_FALSE(server.url().empty()) << "the banner server did not start";
        kel::Settings::setBannerServerUrl(server.url());
        AdsPopup* popup = showingPopup();
        if (popup) {
            EXPECT_TRUE(stepUntil([popup] { return !popup->isRequestPending(); })) << "no answer in time";
        }
        stepSeconds(0.25f);
        return popup;
    }
};

TEST_F(RemoteBanner, AnAnswerReplacesTheOwnBannerAndItsLink) {
    BannerServer server({"--link", "https://velmora.example/promo?x=1"});
    AdsPopup* popup = showAgainst(server);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->showsRemoteBanner());
    const eng::Texture2D* picture = popup->getBannerSprite()->getTexture();
    EXPECT_EQ(picture->getPixelsWide(), 600);
    EXPECT_EQ(picture->getPixelsHigh(), 500);
    EXPECT_NEAR(bannerWidth(popup), 300, 0.01f) << "laid out like the local one";
    EXPECT_EQ(popup->getLink(), "https://velmora.example/promo?x=1");
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/ads/get_banner.php?os=android&lang=en", "/banner.png"}));

    // The next popup starts from a local banner and asks again.
    popup->hide();
    popup->show();
    EXPECT_TRUE(showsLocalBanner(popup, AdsPopup::getLastLocalBannerIndex()));
    EXPECT_EQ(popup->getLink(), "https://velmora.example/en/apps");
    EXPECT_TRUE(popup->isRequestPending());
}

TEST_F(RemoteBanner, AJpegPictureWorksAsWell) {
    const auto image = testing_support::readPicture(assetPath("graphics/q3/menu_bg.jpg"));
    ASSERT_TRUE(image);
    const int width = image->width, height = image->height;
    BannerServer server({"--picture", assetPath("graphics/q3/menu_bg.jpg")});
    AdsPopup* popup = showAgainst(server);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->showsRemoteBanner());
    EXPECT_EQ(popup->getBannerSprite()->getTexture()->getPixelsWide(), width);
    EXPECT_EQ(popup->getBannerSprite()->getTexture()->getPixelsHigh(), height);
}

TEST_F(RemoteBanner, AnAnswerWithoutALinkKeepsTheDefaultOne) {
    BannerServer server({"--link", "javascript:alert(1)"});
    AdsPopup* popup = showAgainst(server);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->showsRemoteBanner());
    EXPECT_EQ(popup->getLink(), "https://velmora.example/en/apps") << "only http and https links are taken";
}

struct BadAnswer {
    const char* name;
    std::vector<std::string> arguments;
    bool asksForThePicture;
};

class BadAnswers : public RemoteBanner, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(BadAnswers, LeaveTheLocalBannerAndTheDefaultLink) {
    std::vector<std::string> arguments = GetParam().arguments;
    if (arguments == std::vector<std::string>{"--wide-picture"}) {
        // A real PNG, whose header is over the size limit.
        const std::string file = testing_support::tempDir("wide-picture") + "wide.png";
        render_test::writePng(file, AdsPopup::MAX_PICTURE_SIDE + 1, 4,
                              [](int, int) { return eng::Color4B(1, 2, 3, 255); });
        arguments = {"--picture", file};
    }
    BannerServer server(arguments);
    AdsPopup* popup = showAgainst(server);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(showsLocalBanner(popup, AdsPopup::getLastLocalBannerIndex()));
    EXPECT_EQ(popup->getLink(), "https://velmora.example/en/apps");
    const std::vector<std::string> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "/ads/get_banner.php?os=android&lang=en");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/banner.png"), GetParam().asksForThePicture ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Server, BadAnswers,
                         ::testing::Values(BadAnswer{"Malformed", {"--mode", "malformed"}, false},
                                           BadAnswer{"WithoutPath", {"--mode", "no-path"}, false},
                                           BadAnswer{"NotFound", {"--mode", "not-found"}, false},
                                           BadAnswer{"HugeAnswer", {"--mode", "huge"}, false},
                                           BadAnswer{"RedirectsForEver", {"--mode", "redirect"}, false},
                                           BadAnswer{"PictureIsText", {"--mode", "not-image"}, true},
                                           BadAnswer{"HugePicture", {"--mode", "huge-picture"}, true},
                                           BadAnswer{"PictureTooWide", {"--wide-picture"}, true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(RemoteBanner, AServerThatNeverAnswersHoldsUpNothing) {
    BannerServer server({"--mode", "silent"});
    ASSERT_FALSE(server.url().empty());
    kel::Settings::setBannerServerUrl(server.url());
    eng::RefPtr<AdsPopup> popup(showingPopup());
    ASSERT_TRUE(popup);
    // A request that held up a frame would hold it until its time-out; no
    // frame comes near that, however busy the machine.
    const auto shown = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    for (int frame = 0; frame < 330; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        step(1);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(longest, std::chrono::duration<float>(AdsPopup::REQUEST_TIMEOUT / 3)) << "frames went on";
    // The request waits for its time-out; on a machine so busy that these
    // frames took longer than that, the time-out has ended it instead.
    const std::chrono::duration<float> waited = std::chrono::steady_clock::now() - shown;
    if (waited.count() < AdsPopup::REQUEST_TIMEOUT * 0.8f) {
        EXPECT_TRUE(popup->isRequestPending());
    }
    if (waited.count() > AdsPopup::REQUEST_TIMEOUT * 1.5f) {
        EXPECT_FALSE(popup->isRequestPending());
    }
    EXPECT_TRUE(showsLocalBanner(popup.get(), AdsPopup::getLastLocalBannerIndex()));
    // Once it can close, it closes as usual; leaving the menu drops the request.
    EXPECT_TRUE(popup->isClosable());
    ASSERT_EQ(press("ads.close"), Status::READY);
    eng::Application::getInstance().replaceScene(eng::Scene::create());
    step(1);
    EXPECT_FALSE(popup->isRequestPending());
}

TEST_F(RemoteBanner, AnAnswerAfterTheMenuIsGoneIsDropped) {
    BannerServer server({"--delay", "0.5"});
    ASSERT_FALSE(server.url().empty());
    kel::Settings::setBannerServerUrl(server.url());
    eng::RefPtr<AdsPopup> popup(showingPopup()); // kept, to look at it afterwards
    ASSERT_TRUE(popup && popup->isRequestPending());
    // The menu goes once the banner request has reached the server (on a
    // busy machine that takes a while), its answer still half a second off.
    ASSERT_TRUE(stepUntil([&] { return !server.requests().empty(); }));
    ASSERT_TRUE(popup->isRequestPending());
    eng::Application::getInstance().replaceScene(eng::Scene::create());
    step(1);
    EXPECT_FALSE(popup->isRequestPending());
    // Well past the answer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) step(1);
    EXPECT_FALSE(popup->showsRemoteBanner());
    EXPECT_EQ(server.requests().size(), 1u) << "the picture was never asked for";
}

TEST_F(RemoteBanner, APictureThatArrivesAfterThePopupClosedIsStillInstalled) {
    BannerServer server({"--delay", "0.3"});
    ASSERT_FALSE(server.url().empty());
    kel::Settings::setBannerServerUrl(server.url());
    AdsPopup* popup = showingPopup();
    ASSERT_NE(popup, nullptr);
    popup->hide();
    ASSERT_TRUE(stepUntil([popup] { return !popup->isRequestPending(); }));
    EXPECT_TRUE(popup->showsRemoteBanner());
}

// --- Checks on what comes from outside ---------------------------------------------------------

// The banner server's picture address and link are used only when they are
// web links the shell will open (control characters, no host or a link too
// long to open are refused here already).
TEST(AdsPopupLinks, OnlyHttpAndHttpsAddressesAreWebLinks) {
    for (const char* good : {"https://velmora.example/promo", "http://127.0.0.1:8080/x", "HTTPS://velmora.example"}) {
        EXPECT_TRUE(isWebLink(good)) << good;
    }
    const std::string bad[] = {"",
                               "https://",
                               "javascript:alert(1)",
                               "file:///etc/passwd",
                               "ftp://velmora.example",
                               "velmora.example/promo",
                               "https:velmora.example",
                               " https://velmora.example",
                               "https://x.example/a b\n--help",
                               "http://:80/x",
                               std::string("http://127.0.0.1/pic\0file:///etc/passwd", 40),
                               "https://x.example/" + std::string(60000, 'a')};
    for (const std::string& url : bad) EXPECT_FALSE(isWebLink(url)) << url;
}

} // namespace
} // namespace menu_test
