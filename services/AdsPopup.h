#pragma once
// The interstitial ads popup of the menu: the platform shell's external
// banner beside an own banner picture that opens a link when tapped, over a
// white screen, with a close button at the top right that reacts only after
// a five-second countdown.
//
// The own banner is one of the local pictures "ads_banner_0" … "_3" (never
// the same one twice in a row), replaced by a picture from the maker's
// banner server when it answers: a GET of kel::Settings' banner server +
// BANNER_PATH with the query "os=android&lang=<language>" answers a JSON
// object whose string "path" is the picture's address and whose optional
// string "link" the address the banner then opens. Everything from the
// server is bounded and checked before use: the answer at MAX_ANSWER_BYTES,
// the picture at MAX_PICTURE_BYTES and PNG or JPEG only, its dimensions read
// from its header and limited to MAX_PICTURE_SIDE before it is decoded
// (eng::Image::decodeBounded), a
// link taken only when it is an http or https address. A server that is
// down, slow, redirects in circles or answers garbage leaves the local
// banner and the default link; nothing ever waits for it.
//
// The requests are held by the popup (eng::HttpRequestHandle): when the
// popup leaves its scene or is destroyed they are cancelled, so an answer
// that arrives later is dropped and never reaches it. A picture that
// arrives after the popup was hidden is still installed; the next show puts
// a local banner back and asks again.
//
// The external banner's width and loaded state are process-wide: the bridge
// messages "onInitedAds" and "onReceivedAdsLoadedState" set them.
//
// Automation names: "ads.close" (the close button), "ads.banner" (the own
// banner). Ownership as for nodes; main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/network/HttpRequest.h"
#include "ui/Popup.h"

namespace eng {
class Sprite;
class Texture2D;
} // namespace eng

class FastLabel;

class AdsPopup : public Popup {
public:
    static constexpr const char* BANNER_PATH = "/ads/get_banner.php";
    // Bounds on what the banner server sends.
    static constexpr std::size_t MAX_ANSWER_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_PICTURE_BYTES = 2 * 1024 * 1024;
    static constexpr int MAX_PICTURE_SIDE = 2048;
    static constexpr float REQUEST_CONNECT_TIMEOUT = 5;
    static constexpr float REQUEST_TIMEOUT = 15;
    // Seconds of the countdown before the popup can be closed.
    static constexpr int COUNTDOWN_SECONDS = 5;

    static AdsPopup* create(std::int32_t id);
    bool init(std::int32_t id);

    // Shows the popup at once (the popup never animates; the duration is not
    // used): a local banner other than the last one, the external banner
    // made visible, the countdown from 5 with the close button locked, the
    // default link (the web site's apps page in the device's language), and
    // a request for a remote banner.
    void show(float duration) override;
    void show() { show(0); }
    // Hides the popup at once, stops the countdown and hides the external
    // banner.
    void hide(float duration) override;
    void hide() { hide(0); }

    // The close button is the popup's own close button (getCloseButton).

    // Whether the countdown has ended (the close button and the back key
    // close the popup only then).
    bool isClosable() const { return _closable; }

    static void setExternalBannerWidth(int width) { _externalBannerWidth = width; }
    // Screen pixels; 0 until the shell has reported a width.
    static int getExternalBannerWidth() { return _externalBannerWidth; }
    static void setExternalBannerLoaded(bool loaded) { _externalBannerLoaded = loaded; }
    static bool isExternalBannerLoaded() { return _externalBannerLoaded; }
    // The local banner shown last (0..3), -1 before the first show.
    static int getLastLocalBannerIndex() { return _briskoFallbackBannerIndex; }

    // What the popup shows and would open (tests and the UI dump's readers).
    const std::string& getLink() const { return _link; }
    eng::Sprite* getBannerSprite() const { return _bannerSprite; }
    kel::Button* getBannerButton() const { return _bannerButton; }
    // True while the banner shows a picture from the server.
    bool showsRemoteBanner() const { return _remoteBanner; }
    // True while a request to the banner server is under way.
    bool isRequestPending() const { return _request.isPending(); }

    void onExit() override;

private:
    // Lays the own banner out beside the external one (every 0.2 s).
    void _updateView();
    // One tick of the countdown (every second while it runs).
    void _countdown();
    // Asks the banner server for a banner; the answers arrive in
    // _onBannerAnswer and _onPictureAnswer.
    void _requestBriskoBanner();
    void _onBannerAnswer(const eng::HttpResponse& response);
    void _onPictureAnswer(const eng::HttpResponse& response, const std::string& link);
    // The picture as a texture, or null when it is no acceptable PNG or JPEG.
    static eng::Texture2D* _decodePicture(const std::string& bytes);
    // The device's language as two lower-case letters ("en" otherwise).
    static std::string _languageCode();

    eng::Sprite* _closeButtonSprite = nullptr; // in the close button
    FastLabel* _countdownLabel = nullptr;      // in the close button; its tag is the number shown
    eng::Sprite* _closingIcon = nullptr;       // in the close button
    eng::Sprite* _bannerSprite = nullptr;      // child
    kel::Button* _bannerButton = nullptr;      // child
    std::string _link;
    bool _closable = false;
    bool _remoteBanner = false;
    eng::HttpRequestHandle _request; // the banner answer, then the picture

    static int _externalBannerWidth;
    static bool _externalBannerLoaded;
    static int _briskoFallbackBannerIndex;
};
