#pragma once
// The scene between runs: the title logo, the main buttons "play", "shop" and
// "highscores", the settings button, and in front of them at most one of the
// settings, rating, ads, not-enough-berries and video-result popups. The
// loading scene makes it at start-up and the game scene when a run ends;
// "play" replaces it by a run.
//
// Two views: the main menu ("menu": the menu layer shown, the shop layer
// hidden) and the shop ("shop"). Switching closes one side, locking its
// buttons with LOCK_VIEW_CLOSED, and opens the other.
//
// Popups: the ads popup shows when the menu enters the screen and none was
// shown for ADS_POPUP_INTERVAL seconds (so on the first menu after launch);
// the rating popup when the player has not rated the game, has completed at
// least RATING_MIN_COMPLETED_QUESTS quests and none was shown for
// RATING_POPUP_INTERVAL seconds. When both are due, one random bit picks one.
// The times are on kel::Settings' clock.
//
// Everything in the menu is drawn by a perspective camera of its own (flag
// USER1), so the small 3D turns of the logo and the popups show depth; the
// scene gets that camera mask at the end of init.
//
// The menu is the running scene's GameServicesListener and VideoAdListener.
// Automation names: "menu.play", "menu.shop", "menu.highscores",
// "menu.settings", "rating.rate", "rating.close", the ads popup's
// "ads.close" and "ads.banner", and those of the shop and the settings
// panel (Shop.h, SettingsPanel.h).
//
// The shop (Shop) and the settings panel (SettingsPanel) are built in
// their own classes; the scene opens, closes and locks them and answers
// their buttons that reach beyond them (back to the menu, video ads).
//
// Ownership as for nodes (popups, layers and buttons are in the scene
// graph). Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/event/Event.h"
#include "engine/scene/Scene.h"
#include "services/GameServicesListener.h"
#include "services/VideoAdListener.h"

namespace eng {
class Camera;
class Event;
class EventListener;
class Sprite;
} // namespace eng
namespace kel {
class Button;
}

class AdsPopup;
class InfoMarker;
class FastLabel;
class Popup;
class SettingsPanel;
class Shop;

class MenuScene : public eng::Scene, public GameServicesListener, public VideoAdListener {
public:
    // Lock ids of the scene's buttons; a popup locks with its own id.
    static constexpr std::int32_t LOCK_VIEW_CLOSED = 0;   // the layer the button is in is closed
    static constexpr std::int32_t LOCK_UPGRADE_MAXED = 1; // an upgrade at its maximum level
    static constexpr std::int32_t LOCK_UNDER_OVERLAY = 2; // a shop item scrolled under the top band
    static constexpr std::int32_t NOT_ENOUGH_BERRIES_POPUP_ID = 3;
    static constexpr std::int32_t SETTINGS_POPUP_ID = 4;
    static constexpr std::int32_t LOCK_LEGAL_LINKS_HIDDEN = 6;
    static constexpr std::int32_t ADS_POPUP_ID = 7;
    static constexpr std::int32_t RATING_POPUP_ID = 8;
    static constexpr std::int32_t LOCK_VIDEO_AD = 9; // a rewarded video ad plays
    static constexpr std::int32_t VIDEO_RESULT_POPUP_ID = 10;

    static constexpr double ADS_POPUP_INTERVAL = 180;    // seconds
    static constexpr double RATING_POPUP_INTERVAL = 240; // seconds
    static constexpr int RATING_MIN_COMPLETED_QUESTS = 4;
    // Berries a rewarded video ad watched from the shop earns.
    static constexpr int VIDEO_AD_REWARD = 75;

    // With openShop the scene opens on the shop, otherwise on the main menu.
    static MenuScene* create(bool openShop);
    bool init(bool openShop);

    // Loads the menu's backgrounds (as RGB textures) and the UI sprite sheets
    // of GFX_DEFAULT_SET. Called by the loading scene before the first menu.
    static void preload();

    void onEnter() override;
    void onExit() override;

    // GameServicesListener: a signed-in player who asked for the highscores
    // gets the leaderboards and the automatic sign-in from then on.
    void onReceivedGameServicesLoginState(bool loggedIn) override;
    void onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                           const std::string& base64ImageData, int imageWidth, int imageHeight,
                                           int distance) override;
    // VideoAdListener: the states of a rewarded video ad the shop asked for.
    void onReceivedVideoAdState(const std::string& state) override;

    // What the scene shows (tests and statistics).
    const std::string& getCurrentView() const { return _currentView; }
    AdsPopup* getAdsPopup() const { return _adsPopup; }
    Popup* getRatingPopup() const { return _ratingPopup; }
    SettingsPanel* getSettingsPopup() const { return _settingsPopup; }
    eng::Node* getLegalLinks() const { return _legalLinks; }
    eng::Node* getMenuLayer() const { return _menuLayer; }
    Shop* getShopLayer() const { return _shopLayer; }
    Popup* getVideoResultPopup() const { return _videoResultPopup; }
    eng::Node* getLogoHolder() const { return _logoHolder; }
    eng::Sprite* getBlurredBackground() const { return _menuBackgroundBlurred; }
    InfoMarker* getShopButtonMarker() const { return _shopButtonMarker; }
    kel::Button* getPlayButton() const { return _playButton; }
    kel::Button* getHighscoresButton() const { return _highscoresButton; }
    kel::Button* getSettingsButton() const { return _settingsButton; }
    kel::Button* getShopButton() const { return _shopButton; }
    eng::Camera* getMenuCamera() const { return _camera; }

    // Use create().
    MenuScene() = default;

protected:
    ~MenuScene() override;

private:
    // Tests reach the timestamps and the private steps through it.
    friend class MenuSceneTestSeam;

    // --- Building -----------------------------------------------------------------------
    void _buildCamera();
    void _buildBackgrounds();
    void _buildMenuLayer();
    kel::Button* _buildMainButton(const std::string& name);
    void _buildSettingsButton();
    // The settings popup (id 4) in the menu layer, closed by its own close
    // button, and the node of the legal links beside the scene's layers.
    void _buildSettingsPanel();
    // The shop layer (a child of the scene) and the shop's video result
    // popup.
    void _buildShop();
    void _buildRatingPopup();
    // Which of the ads and rating popups this scene shows (at most one).
    void _decidePopups();

    // --- Views and popups -------------------------------------------------------------------
    void _openMenu(bool animated);
    void _closeMenu(bool animated);
    void _openShop(bool animated);
    void _closeShop(bool animated);
    void _showMenuPopup(Popup* popup);
    void _hideMenuPopup(Popup* popup);
    void _relocateMenuButtons();
    // The shop's items and markers (Shop does the work).
    void _updateShopItem(eng::Node* item, int previousPrice, bool animated);
    void _updateShopItemUpgradeMarkers(bool animated);
    FastLabel* _createShopItemValueLabel(const std::string& text, bool next, bool unit);
    // Locks or unlocks `id` on every button below `node` (the node itself
    // excluded).
    void _setLockOnAllDescendantButtons(eng::Node* node, std::int32_t id, bool lock);
    void _onKeyReleased(eng::KeyCode key, eng::Event* event);

    // --- Buttons ------------------------------------------------------------------------------
    void _onPlay();
    void _onShop();
    void _onHighscores();
    void _onSettings();
    // The shop's back button and its video button.
    void _onShopBack();
    void _onShopVideo();

    // Runs fn on the next frame.
    void _nextFrame(const std::function<void()>& fn);

    // Members in the order of their parts: views, backgrounds, the menu layer
    // and its buttons, settings, highscores, the shop, the popups.
    std::string _currentView = "menu";
    eng::Camera* _camera = nullptr; // child
    eng::Sprite* _menuBackground = nullptr;
    eng::Sprite* _menuBackgroundBlurred = nullptr;
    eng::Node* _menuLayer = nullptr;
    eng::Node* _logoHolder = nullptr;
    kel::Button* _playButton = nullptr;
    kel::Button* _shopButton = nullptr;
    InfoMarker* _shopButtonMarker = nullptr;
    kel::Button* _highscoresButton = nullptr;
    kel::Button* _settingsButton = nullptr;
    SettingsPanel* _settingsPopup = nullptr;
    eng::Node* _legalLinks = nullptr;
    bool _highscoresRequested = false;

    // The shop layer: the shop's nodes and its not-enough-berries popup.
    Shop* _shopLayer = nullptr;

    AdsPopup* _adsPopup = nullptr;
    bool _showAdsPopup = false;
    Popup* _ratingPopup = nullptr;
    bool _showRatingPopup = false;
    bool _videoRequestedFromShop = false;
    Popup* _videoResultPopup = nullptr;
    eng::EventListener* _keyboardListener = nullptr;

    // When the popups were last shown, on kel::Settings' clock; never at
    // first, so the first menu after launch may show them.
    static double _adsPopupLastShownTimestamp;
    static double _ratingPopupLastShownTimestamp;
};
