/*
 * Shows a full-screen advert page whose close button stays locked for a while, and fills its
 * banner in stages. Showing puts up a local picture at once and starts a GET; the JSON answer
 * starts a second GET for the picture, and only a decoded picture replaces the local one, together
 * with its link. Both requests use one handle, which is cancelled when the popup leaves its scene.
 * Two timers run beside this: a layout pass that rereads the process-wide external banner state,
 * and a one-second countdown that keeps its number in the label's tag.
 */
#include "services/AdsPopup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "core/Util.h"
#include "engine/action/ActionInterval.h"
#include "engine/app/Application.h"
#include "engine/network/HttpClient.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/Sprite.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/Settings.h"
#include "kel/TweenNode.h"
#include "services/Json.h"
#include "services/PlatformBridge.h"
#include "services/WebLink.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"

int AdsPopup::_externalBannerWidth = 0;
bool AdsPopup::_externalBannerLoaded = false;
// Lies outside the picture numbers 0 to 3, so the first show has no picture to leave out.
int AdsPopup::_briskoFallbackBannerIndex = -1;

namespace {

const char* const FONT = "fonts/font.ttf";

std::string localBannerFrame(int index) { return "ads_banner_" + std::to_string(index); }

} // namespace

// --- Building ------------------------------------------------------------------------------------------

AdsPopup* AdsPopup::create(std::int32_t id) { return eng::createAutoreleased<AdsPopup>(id); }

bool AdsPopup::init(std::int32_t id) {
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    const float unit = static_cast<float>(UI_UNIT);

    // A white screen shading to grey at the bottom. The popup sits at the
    // screen's centre in whole pixels, so the screen's corner lies at the
    // same whole halves from it (with exact halves a screen of an odd size
    // would show a row and a column of the menu at its top and right).
    const eng::Vec2 corner(-static_cast<float>(SCREEN_WIDTH / 2), -static_cast<float>(SCREEN_HEIGHT / 2));
    eng::Node* background = eng::Node::create();
    background->setCascadeOpacityEnabled(true);
    eng::LayerColor* white = eng::LayerColor::create(eng::Color4B(255, 255, 255, 255), w, h);
    white->setPosition(corner);
    background->addChild(white);
    eng::LayerGradient* shade =
        eng::LayerGradient::create(eng::Color4B(255, 255, 255, 255), eng::Color4B(152, 152, 152, 255));
    // The shade covers the lowest 33 percent: 396 of a height of 1200.
    shade->setContentSize(eng::Size(w, h * 0.33f));
    shade->setPosition(corner);
    background->addChild(shade);
    background->setContentSize(white->getContentSize());
    // When the base refuses, nothing below runs: the member pointers stay null and no layout timer
    // starts.
    if (!Popup::init(background, id, false)) return false;
    setPosition(static_cast<float>(SCREEN_WIDTH / 2), static_cast<float>(SCREEN_HEIGHT / 2));

    // The close button: the countdown digit and a turning icon over an empty
    // round button, which becomes the close frame once the popup can close.
    kel::TweenNode* closeContent = kel::TweenNode::create();
    closeContent->setCascadeOpacityEnabled(true);
    _closeButtonSprite = eng::Sprite::createWithSpriteFrameName("button_small_empty");
    const float spriteWidth = _closeButtonSprite->getContentSize().width;
    // Makes the frame three units wide whatever its pixel size: with a unit of 40 and a frame of
    // 100 the scale is 1.2. A frame without width keeps its scale instead of dividing by zero.
    if (spriteWidth > 0) _closeButtonSprite->setScale(3 * unit / spriteWidth);
    closeContent->addChild(_closeButtonSprite);
    _countdownLabel = FastLabel::create("", FONT, FastLabel::LOW, FastLabel::NONE);
    if (_countdownLabel->getFontSize() > 0) _countdownLabel->setScale(0.7f * unit / _countdownLabel->getFontSize());
    _countdownLabel->setPosition(-0.08f * unit, 0.18f * unit);
    closeContent->addChild(_countdownLabel);
    _closingIcon = eng::Sprite::createWithSpriteFrameName("icon_ads_close_anim");
    // Relative to the button sprite's scale, so that scale must be set first.
    _closingIcon->setScale(0.6f * _closeButtonSprite->getScale());
    _closingIcon->runAction(eng::RepeatForever::create(eng::RotateBy::create(5, eng::Vec3(0, 0, 360))));
    closeContent->addChild(_closingIcon);
    // The sprite's content size leaves out its scale, so the product is the size seen on screen.
    closeContent->setContentSize(_closeButtonSprite->getContentSize() * _closeButtonSprite->getScale());
    Util::bindWobbleAnimation(closeContent, 2, 0.975f);

    kel::Button::PressBehaviour behaviour;
    behaviour.type = kel::Button::PressBehaviour::SCALE;
    behaviour.duration = 0.1f;
    behaviour.scale = 0.975f;
    _closeButton = kel::Button::create(
        [this] {
            // A second guard beside the button's lock: a press that gets here during the countdown
            // does nothing.
            if (!_closable) return;
            hide();
            SoundEngine::play("button_back", false, 1.0f);
        },
        closeContent, behaviour, 1);
    const eng::Size& closeSize = _closeButton->getContentSize();
    // Measured from the screen's centre: with a width of 800 and a button 120 wide, x is 400 - 60
    // = 340.
    _closeButton->setPosition(0.5f * w - 0.5f * closeSize.width, 0.5f * h - 0.5f * closeSize.height);
    _closeButton->setAutomationName("ads.close");
    addChild(_closeButton);

    // The own banner and the area that opens its link.
    _bannerSprite = eng::Sprite::createWithSpriteFrameName(localBannerFrame(0));
    addChild(_bannerSprite);
    eng::Node* area = eng::Node::create();
    // A fixed size that does not depend on the picture; the layout moves this area but never
    // resizes it.
    area->setContentSize(eng::Size(0.5f * w, 0.75f * h));
    area->setAnchorPoint({0.5f, 0.5f});
    kel::Button::PressBehaviour none;
    none.type = kel::Button::PressBehaviour::NONE;
    _bannerButton = kel::Button::create(
        [this] {
            // The link is read at the moment of the tap, so a newly installed picture opens its
            // own link. An empty link opens nothing.
            if (isWebLink(_link)) PlatformBridge::openUrl(_link);
        },
        area, none, 2);
    _bannerButton->setAutomationName("ads.banner");
    addChild(_bannerButton);

    // Repeating the layout picks up a width or loaded state reported while the popup is up, and
    // gives a newly installed picture its size.
    _bannerSprite->schedule([this](float) { _updateView(); }, 0.2f, "updateView");
    _closable = false;
    return true;
}

// --- Layout ------------------------------------------------------------------------------------------

void AdsPopup::_updateView() {
    const float w = static_cast<float>(SCREEN_WIDTH);
    const float external = static_cast<float>(_externalBannerWidth);
    const float bannerWidth = _bannerSprite->getContentSize().width;
    // Scales evenly to the wanted width, so the height follows the picture's proportions. A
    // picture without width gets scale 0 instead of a division by zero.
    auto scaleTo = [&](float target) { _bannerSprite->setScale(bannerWidth > 0 ? target / bannerWidth : 0.0f); };
    if (_externalBannerLoaded) {
        // Beside the external banner, which the shell shows on the left: the
        // own banner's right edge at 0.45 W.
        const float width = std::min(external, std::trunc(0.85f * w - external));
        scaleTo(width);
        // With W = 1000 and an external width of 400, the own width is min(400, 450) = 400 and x
        // is max(200, 250) = 250. With 500 the width is min(500, 350) = 350 and x is 275. The
        // right edge is at 450 both times.
        _bannerSprite->setPositionX(std::max(external - 0.4f * w + 0.5f * width, 0.45f * w - 0.5f * width));
    } else {
        // Without a loaded external banner the own one is centred at the reported width. Until a
        // width is reported this is 0, which keeps the banner invisible.
        scaleTo(external);
        _bannerSprite->setPositionX(0);
    }
    _bannerButton->setPosition(_bannerSprite->getPosition());
}

// --- Showing and hiding ------------------------------------------------------------------------------------

std::string AdsPopup::_languageCode() {
    // Only the first two characters count, and both must be letters: "pt-BR" gives "pt", while "d"
    // or "1x" gives "en".
    const std::string& device = eng::Application::getInstance().getCurrentLanguageCode();
    std::string code;
    for (std::size_t i = 0; i < device.size() && i < 2; ++i) {
        // std::isalpha is undefined for negative values, which a plain char can hold for bytes
        // above 127.
        const auto c = static_cast<unsigned char>(device[i]);
        if (!std::isalpha(c)) break;
        code.push_back(static_cast<char>(std::tolower(c)));
    }
    return code.size() == 2 ? code : "en";
}

void AdsPopup::show(float duration) {
    (void)duration;
    Popup::show(0);

    _briskoFallbackBannerIndex = Util::randomExcept(0, 3, _briskoFallbackBannerIndex);
    // Also takes away a server picture left from an earlier show, so the remote flag is cleared
    // with it.
    _bannerSprite->setSpriteFrame(localBannerFrame(_briskoFallbackBannerIndex));
    _remoteBanner = false;
    // The new frame may differ in width, so it is laid out now instead of at the next timer tick.
    _updateView();
    PlatformBridge::controlAds("setVisible", "true");

    // An earlier countdown may have left the popup open to closing, so both the flag and the
    // button's lock are set back.
    _closable = false;
    _closeButton->lock(0);
    _closeButtonSprite->setSpriteFrame("button_small_empty");
    _countdownLabel->setVisible(true);
    _countdownLabel->setText(std::to_string(COUNTDOWN_SECONDS));
    _countdownLabel->setTag(COUNTDOWN_SECONDS);
    _closingIcon->setVisible(true);
    schedule([this](float) { _countdown(); }, 1.0f, "countdown");

    const std::string& site = kel::Settings::getWebSiteUrl();
    // Must be set before the request, because the answer handler takes this link as its default.
    // Without a site the link stays empty.
    _link = site.empty() ? std::string() : site + "/" + _languageCode() + "/apps";
    _requestBriskoBanner();
}

void AdsPopup::hide(float duration) {
    (void)duration;
    Popup::hide(0);
    // Keeps a running countdown from unlocking a hidden popup. The banner request is not cancelled
    // here; onExit does that.
    unschedule("countdown");
    PlatformBridge::controlAds("setVisible", "false");
}

void AdsPopup::_countdown() {
    const int n = _countdownLabel->getTag();
    // The tag runs 5, 4, 3, 2, 1, one step a second, and the fifth tick finds 1 and unlocks. The
    // digit 0 is never shown.
    if (n <= 1) {
        _closable = true;
        _closeButton->unlock(0);
        _closeButtonSprite->setSpriteFrame("button_close");
        _countdownLabel->setVisible(false);
        _closingIcon->setVisible(false);
        unschedule("countdown");
        return;
    }
    _countdownLabel->setText(std::to_string(n - 1));
    _countdownLabel->setTag(n - 1);
}

void AdsPopup::onExit() {
    // Whatever the banner server still sends is for a popup that is gone.
    _request.cancel();
    Popup::onExit();
}

// --- The banner server ----------------------------------------------------------------------------------------

void AdsPopup::_requestBriskoBanner() {
    const std::string& server = kel::Settings::getBannerServerUrl();
    if (server.empty()) return;
    eng::HttpRequestOptions options;
    options.connectTimeout = REQUEST_CONNECT_TIMEOUT;
    options.totalTimeout = REQUEST_TIMEOUT;
    options.maxBodySize = MAX_ANSWER_BYTES;
    // The handle is the popup's: destroying or cancelling it drops the
    // completion, so the completion may use the popup freely.
    _request = eng::HttpClient::getInstance().get(
        server + BANNER_PATH + "?os=android&lang=" + _languageCode(),
        [this](const eng::HttpResponse& response) { _onBannerAnswer(response); }, options);
}

void AdsPopup::_onBannerAnswer(const eng::HttpResponse& response) {
    if (!response.succeeded || response.statusCode != 200) return;
    const auto answer = json::ObjectReader::parse(response.body);
    std::string path;
    // The path is required: without a usable one the whole answer is dropped, its link included.
    if (!answer || !answer->getString("path", path) || !isWebLink(path)) return;
    // A local copy, because the local banner is still showing and must keep its own link until the
    // picture is ready.
    std::string link = _link;
    std::string answeredLink;
    if (answer->getString("link", answeredLink) && isWebLink(answeredLink)) link = answeredLink;

    eng::HttpRequestOptions options;
    options.connectTimeout = REQUEST_CONNECT_TIMEOUT;
    options.totalTimeout = REQUEST_TIMEOUT;
    options.maxBodySize = MAX_PICTURE_BYTES;
    // The same handle now holds the picture request, so onExit cancels this stage too. The link is
    // captured by value, as the local variable ends with this call.
    _request = eng::HttpClient::getInstance().get(
        path, [this, link](const eng::HttpResponse& picture) { _onPictureAnswer(picture, link); }, options);
}

void AdsPopup::_onPictureAnswer(const eng::HttpResponse& response, const std::string& link) {
    if (!response.succeeded || response.statusCode != 200) return;
    eng::Texture2D* texture = _decodePicture(response.body);
    if (!texture) return;
    _bannerSprite->setTexture(texture);
    // The sprite still has the local frame's rectangle, so it is widened to the whole new picture.
    _bannerSprite->setTextureRect(
        eng::Rect(0, 0, static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh())));
    // Gives back the reference from _decodePicture; from here the texture lives by the sprite's
    // own.
    texture->release();
    // Sized by the next layout.
    _bannerSprite->setScale(0);
    // Set only after the picture is installed, so picture and link change in the same call.
    _remoteBanner = true;
    _link = link;
}

// The caller owns one reference to the returned texture and must release it.
eng::Texture2D* AdsPopup::_decodePicture(const std::string& bytes) {
    // PNG or JPEG only, the header's dimensions checked before the decoder
    // spends memory on them.
    const auto picture = eng::Image::decodeBounded(bytes, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
    if (!picture) return nullptr;
    auto* texture = new eng::Texture2D();
    // Four bytes a pixel: a picture at the limit of 2048 x 2048 takes 16777216 bytes.
    if (!texture->initWithData(picture->rgba.data(), picture->rgba.size(), eng::Texture2D::PixelFormat::RGBA8888,
                               picture->width, picture->height)) {
        texture->release();
        return nullptr;
    }
    return texture;
}
