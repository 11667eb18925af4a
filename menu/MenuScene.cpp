/*
 * Builds and runs the title screen, with the main menu and the shop as two views of one scene.
 * init builds both, puts both in their closed state and then opens one; later switches pair a
 * close with an open. Opening, closing and popups animate the same nodes under action tag 0, so
 * the latest call replaces what an earlier one left unfinished. Buttons are blocked by locks with
 * one id per reason: view closed, links hidden, video running. Answers from the game services and
 * the video ad arrive in the onReceived methods, which read the request flags set by the button
 * handlers.
 */
#include "menu/MenuScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListener.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Camera.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/FriendPin.h"
#include "game/GameScene.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/Screen.h"
#include "kel/Settings.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "menu/InfoMarker.h"
#include "menu/MenuUi.h"
#include "menu/SettingsPanel.h"
#include "menu/Shop.h"
#include "services/AdsPopup.h"
#include "services/GameServices.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/Popup.h"

// Minus infinity makes the first comparison in _decidePopups come out true, since now minus it is
// larger than the interval. Both stamps are static, so the intervals go on counting when the scene
// is replaced by a new one.
double MenuScene::_adsPopupLastShownTimestamp = -std::numeric_limits<double>::infinity();
double MenuScene::_ratingPopupLastShownTimestamp = -std::numeric_limits<double>::infinity();

namespace {

// Must name the same flag as _buildCamera gives its camera, or that camera would not draw the
// nodes that init masks with it.
constexpr std::uint16_t MENU_CAMERA_MASK = static_cast<std::uint16_t>(eng::CameraFlag::USER1);

// The menu's text button: the frame "button" `width` wide or `height` high
// (whichever is given), the text over it at 0.275 of its height, a little
// above the middle.
kel::TweenNode* textButtonContent(const std::string& label, float width, float height) {
    kel::TweenNode* content = kel::TweenNode::create();
    content->setCascadeOpacityEnabled(true);
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("button");
    const eng::Size size = sprite->getContentSize();
    // Width wins when it is above 0; callers pass 0 for the side that is to follow from the other.
    sprite->setScale(width > 0 ? MenuUi::scaleTo(width, size.width) : MenuUi::scaleTo(height, size.height));
    content->addChild(sprite);
    content->setContentSize(size * sprite->getScale());
    // The caption is sized from the scaled frame: a content 50 high gets text of 13.75, placed 4
    // above the middle.
    const float h = content->getContentSize().height;
    FastLabel* caption = FastLabel::create(label, MenuUi::FONT, FastLabel::MEDIUM, FastLabel::NONE);
    caption->setScale(MenuUi::scaleTo(0.275f * h, caption->getFontSize()));
    caption->setPositionY(0.08f * h);
    content->addChild(caption);
    Util::bindWobbleAnimation(content, 2, 0.975f);
    return content;
}

// `backOut` picks the direction as well as the easing: true fades to 255 and overshoots the scale
// before settling, false fades to 0 and swings back before it leaves. The target scale is the
// caller's to match, 1 for opening and 0.5 for closing.
eng::FiniteTimeAction* fadeAndScale(float duration, float scale, bool backOut) {
    eng::ActionInterval* scaling = eng::ScaleTo::create(duration, scale);
    return eng::Spawn::create(eng::FadeTo::create(duration, backOut ? 255 : 0),
                              backOut ? eng::EaseBackOut::create(scaling) : eng::EaseBackIn::create(scaling));
}

} // namespace

// --- Loading ---------------------------------------------------------------------------------------------

void MenuScene::preload() {
    // Fills the shared texture and frame caches. The builders look up their frames by name, so
    // this has to run before a scene is created.
    const std::string folder = "graphics/" + GFX_DEFAULT_SET + "/";
    eng::TextureCache* textures = eng::TextureCache::getInstance();
    // JPEG pictures carry no alpha, so 24 bits per pixel lose nothing. The setting is global and
    // has to go back to AUTO before the sheets load, as their frames need transparency.
    eng::Texture2D::setDefaultAlphaPixelFormat(eng::Texture2D::PixelFormat::RGB888);
    textures->addImage(folder + "menu_bg.jpg");
    textures->addImage(folder + "menu_bg_blurred.jpg");
    eng::Texture2D::setDefaultAlphaPixelFormat(eng::Texture2D::PixelFormat::AUTO);
    eng::FileUtils* files = eng::FileUtils::getInstance();
    for (int i = 0;; ++i) {
        const std::string sheet = folder + "spritesheet_ui_" + std::to_string(i) + ".plist";
        // The first missing number ends the search, so the sheets must be numbered from 0 without
        // a gap: with 0, 1 and 3 present, 3 is not loaded.
        if (!files->isFileExist(sheet)) break;
        eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }
}

// --- Building ------------------------------------------------------------------------------------------------

MenuScene* MenuScene::create(bool openShop) { return eng::createAutoreleased<MenuScene>(openShop); }

// The order matters: the shop needs the marker made by _buildMenuLayer, _decidePopups must settle
// the flags before _openMenu reads them, and the nodes closed and opened below must exist by then.
bool MenuScene::init(bool openShop) {
    if (!eng::Scene::init()) return false;
    kel::resetScreenAttributes();
    setName("menu");
    _buildCamera();
    _buildBackgrounds();
    _buildMenuLayer();
    _buildShop();
    _adsPopup = AdsPopup::create(ADS_POPUP_ID);
    addChild(_adsPopup);
    _buildRatingPopup();
    _decidePopups();
    // The shop makes this popup, but it hangs on the scene itself. Locking the shop's descendants
    // when that view closes therefore does not reach its buttons.
    _videoResultPopup = _shopLayer->getVideoResultPopup();
    addChild(_videoResultPopup);
    // Closing both views without animation sets the opacities, scales and positions that the
    // opening animations start from, and locks the buttons of both. The view opened next lifts its
    // own locks.
    _closeShop(false);
    _closeMenu(false);
    if (openShop) _openShop(true);
    else _openMenu(true);
    setCameraMask(MENU_CAMERA_MASK);
    return true;
}

MenuScene::~MenuScene() { SoundEngine::stopMusic(); }

void MenuScene::_buildCamera() {
    // Where the default camera is, looking at the middle of the screen, so
    // that the z = 0 plane still maps one unit to one pixel.
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    const eng::Camera* standard = getDefaultCamera();
    // Without a default camera the distance follows from the 60 degree view: half the height over
    // the tangent of 30 degrees. A screen 1000 high gives 500 / 0.577, about 866.
    const float eye = standard ? standard->getPositionZ() : h * 0.5f / std::tan(30.0f * 3.14159265f / 180.0f);
    // On a screen a few pixels across the far plane (eye + W) would lie nearer
    // than a near plane of 10, which no projection allows: the near plane then
    // moves to half the eye's distance.
    _camera = eng::Camera::createPerspective(60, w / h, std::min(10.0f, eye * 0.5f), eye + w);
    _camera->setCameraFlag(eng::CameraFlag::USER1);
    _camera->setPosition(w / 2, h / 2);
    _camera->setPositionZ(eye);
    addChild(_camera);
}

// The blurred picture is added second and lies exactly over the sharp one, so its opacity alone
// decides what is seen: 0 for the plain menu, 255 behind the shop or a menu popup. Both are scaled
// by width from the bottom left corner, so a difference in height shows at the top.
void MenuScene::_buildBackgrounds() {
    const float w = static_cast<float>(SCREEN_WIDTH);
    const std::string folder = "graphics/" + GFX_DEFAULT_SET + "/";
    _menuBackground = eng::Sprite::create(folder + "menu_bg.jpg");
    _menuBackgroundBlurred = eng::Sprite::create(folder + "menu_bg_blurred.jpg");
    for (eng::Sprite* background : {_menuBackground, _menuBackgroundBlurred}) {
        background->setScale(MenuUi::scaleTo(w, background->getContentSize().width));
        background->setAnchorPoint({0, 0});
        background->setPosition(0, 0);
        addChild(background);
    }
}

void MenuScene::_buildMenuLayer() {
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    _menuLayer = eng::Node::create();
    _menuLayer->setCascadeOpacityEnabled(true);
    addChild(_menuLayer);

    // The logo, rocking gently about its vertical axis.
    _logoHolder = eng::Node::create();
    _logoHolder->setCascadeOpacityEnabled(true);
    _logoHolder->setPosition(0.5f * w, 0.78f * h);
    _menuLayer->addChild(_logoHolder);
    eng::Sprite* logo = eng::Sprite::createWithSpriteFrameName("logo");
    logo->setScale(MenuUi::scaleTo(0.3f * h, logo->getContentSize().height));
    // The rocking runs on the sprite while opening and closing move and fade the holder, so
    // neither disturbs the other. It starts at -3 degrees, where each round ends, which keeps the
    // loop smooth.
    logo->setRotation3D({0, -3, 0});
    logo->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::EaseSineInOut::create(eng::RotateTo::create(3, {0, 3, 0})),
                              eng::EaseSineInOut::create(eng::RotateTo::create(3, {0, -3, 0})))));
    _logoHolder->addChild(logo);

    _playButton = _buildMainButton("play");
    _shopButton = _buildMainButton("shop");
    _highscoresButton = _buildMainButton("highscores");
    // Hidden until a login state of true arrives. This has to come before the relocation, which
    // chooses the layout by the button's visibility.
    if (GameServices::canBeDisabledIfNotAvailable()) _highscoresButton->setVisible(false);
    _relocateMenuButtons();

    // The marker on the shop button while an upgrade is affordable.
    const eng::Size& shopSize = _shopButton->getContentSize();
    _shopButtonMarker = InfoMarker::create();
    _shopButtonMarker->setPosition(0.35f * shopSize.width, -0.1f * shopSize.height);
    _shopButton->addChild(_shopButtonMarker);

    _buildSettingsButton();
    _buildSettingsPanel();
}

// The name selects the text, the automation name and the callback. A name other than "play" or
// "shop" gets the highscores callback, so a new button needs its own branch below.
kel::Button* MenuScene::_buildMainButton(const std::string& name) {
    const float h = static_cast<float>(SCREEN_HEIGHT);
    kel::TweenNode* content = textButtonContent(MenuUi::text("menu_" + name), 0, 0.12f * h);
    if (name == "highscores") {
        const eng::Size& size = content->getContentSize();
        eng::Sprite* badge = eng::Sprite::createWithSpriteFrameName("button_google_play_games");
        badge->setScale(MenuUi::scaleTo(0.32f * size.width, badge->getContentSize().width));
        badge->setPosition(-0.44f * size.width, 0.34f * size.height);
        content->addChild(badge);
        // A caption that would run under the badge (a long word, as in
        // German) moves into the room right of it.
        for (eng::Node* child : content->getChildren()) {
            auto* caption = dynamic_cast<FastLabel*>(child);
            if (!caption) continue;
            const float width = caption->getContentSize().width * caption->getScale();
            const float left =
                badge->getPositionX() + 0.5f * badge->getContentSize().width * badge->getScale() + 0.02f * size.width;
            const float right = 0.45f * size.width;
            // With a content 100 wide the badge ends at -44 + 16 = -28, so left is -26, right is
            // 45 and the room is 71. A caption of 60 would start at -30 and moves to the centre
            // 9.5; one of 50 starts at -25 and stays. One wider than 71 stays centred too, since
            // moving it would not help.
            if (-0.5f * width < left && width <= right - left) caption->setPositionX(0.5f * (left + right));
        }
    }
    kel::Button::Callback press;
    if (name == "play") press = [this] { _onPlay(); };
    else if (name == "shop") press = [this] { _onShop(); };
    else press = [this] { _onHighscores(); };
    kel::Button* button = MenuUi::button(press, content, 0.975f, 1, "menu." + name);
    _menuLayer->addChild(button);
    return button;
}

void MenuScene::_buildSettingsButton() {
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    kel::TweenNode* content = MenuUi::spriteContent("button_settings", 3.0f * static_cast<float>(UI_UNIT), 0.95f);
    _settingsButton = MenuUi::button([this] { _onSettings(); }, content, 0.925f, 1, "menu.settings");
    const eng::Size& size = _settingsButton->getContentSize();
    // Both margins come from the screen's width, so the button keeps the same distance from the
    // top as from the right edge.
    _settingsButton->setPosition(w - 0.015f * w - 0.35f * size.width, h - 0.015f * w - 0.35f * size.height);
    _menuLayer->addChild(_settingsButton);
}

void MenuScene::_buildSettingsPanel() {
    _settingsPopup = SettingsPanel::create([this] { _hideMenuPopup(_settingsPopup); });
    _settingsPopup->setPositionY(0.533f * static_cast<float>(SCREEN_HEIGHT));
    _menuLayer->addChild(_settingsPopup);
    // The links hang on the scene, not on the menu layer, so the layer's locks and opacity do not
    // reach them. Showing and hiding the settings panel has to fade and lock them by itself.
    _legalLinks = SettingsPanel::createLegalLinks();
    addChild(_legalLinks);
}

void MenuScene::_buildShop() {
    Shop::Callbacks callbacks;
    callbacks.back = [this] { _onShopBack(); };
    callbacks.playVideo = [this] { _onShopVideo(); };
    _shopLayer = Shop::create(_shopButtonMarker, callbacks);
    addChild(_shopLayer);
}

void MenuScene::_buildRatingPopup() {
    _ratingPopup = Popup::createDefaultPopup(
        RATING_POPUP_ID, [this] { _hideMenuPopup(_ratingPopup); }, 1.6f);
    // The rating frame (a UI sheet's) and the standard popup frame it
    // replaces (also an in-game sheet's, which may have another resolution)
    // need not have the same pixel size: the rating back keeps the popup's
    // height.
    const float popupHeight = _ratingPopup->getContentSize().height;
    _ratingPopup->setBackSpriteFrame("popup_rating");
    eng::Node* back = _ratingPopup->getBack();
    back->setScale(MenuUi::scaleTo(popupHeight, back->getContentSize().height));
    _ratingPopup->setSoundOnShow("");
    if (kel::Button* close = _ratingPopup->getCloseButton()) close->setAutomationName("rating.close");
    const eng::Size& size = _ratingPopup->getContentSize();
    const float pw = size.width, ph = size.height;

    FastLabel* question = FastLabel::create(MenuUi::text("menu_rating"), MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    question->setScale(MenuUi::scaleTo(0.03f * pw, question->getFontSize()));
    question->setLineDistance(1.2f);
    question->setPosition(-0.245f * pw, -0.06f * ph);
    _ratingPopup->addChild(question);

    FastLabel* speech =
        FastLabel::create(MenuUi::text("menu_rating_speech"), MenuUi::FONT, FastLabel::LOW, FastLabel::NONE);
    speech->setTextColor(eng::Color4B(0, 0, 0, 255));
    speech->setAlignment(FastLabel::CENTER);
    speech->setScale(MenuUi::scaleTo(0.03f * pw, speech->getFontSize()));
    speech->setPosition(0.305f * pw, -0.095f * ph);
    _ratingPopup->addChild(speech);

    kel::TweenNode* content = textButtonContent(MenuUi::text("menu_rating_store"), 0.36f * pw, 0);
    kel::Button* store = kel::Button::create(
        [this] {
            // Set as soon as the store is opened, since nothing here learns whether a rating was
            // given. From then on _decidePopups does not pick this popup again.
            GameState::setRated(true);
            PlatformBridge::openAppInStore();
            _hideMenuPopup(_ratingPopup);
        },
        content, MenuUi::scaleBehaviour(0.975f), 1);
    store->setPosition(-0.22f * pw, -0.32f * ph);
    store->setAutomationName("rating.rate");
    _ratingPopup->addChild(store);
    addChild(_ratingPopup);
}

// Only decides; the popups are shown later, the ads popup by onEnter and the rating popup by
// _openMenu. The time stamps are written there too, so a popup that was chosen but not yet shown
// does not use up its interval.
void MenuScene::_decidePopups() {
    const double now = kel::Settings::now();
    _showAdsPopup = now - _adsPopupLastShownTimestamp > ADS_POPUP_INTERVAL;
    _showRatingPopup = !GameState::isRated() && GameState::getNumCompletedQuests() >= RATING_MIN_COMPLETED_QUESTS &&
                       now - _ratingPopupLastShownTimestamp > RATING_POPUP_INTERVAL;
    // Two popups would cover each other, so a coin toss drops one. The loser keeps its old stamp
    // and is still due when the next menu scene decides.
    if (_showAdsPopup && _showRatingPopup) {
        if (eng::randomInt(0, 1) == 1) _showRatingPopup = false;
        else _showAdsPopup = false;
    }
}

// --- Entering and leaving ----------------------------------------------------------------------------------------

void MenuScene::onEnter() {
    eng::Scene::onEnter();
    // The callback captures this scene, so onExit has to take the listener out again before the
    // scene can go.
    auto* keys = eng::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](eng::KeyCode key, eng::Event* event) { _onKeyReleased(key, event); };
    eng::Application::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(keys, 1);
    _keyboardListener = keys;
    GameServices::requestLoginState();
    _nextFrame([] { SoundEngine::playMusic("music_intro", true, 1.0f); });
    // This runs after init, so code in init that depends on the ads popup has to wait for the next
    // frame. Clearing the flag keeps a second entry into the same scene from showing the popup
    // again.
    if (_showAdsPopup) {
        _adsPopup->show();
        _adsPopupLastShownTimestamp = kel::Settings::now();
        _showAdsPopup = false;
    }
}

void MenuScene::onExit() {
    if (_keyboardListener) eng::Application::getInstance().getEventDispatcher().removeEventListener(_keyboardListener);
    // The scene holds no reference of its own, so the pointer must not be used once the dispatcher
    // has dropped the listener.
    _keyboardListener = nullptr;
    eng::Scene::onExit();
}

void MenuScene::_nextFrame(const std::function<void()>& fn) {
    // Added with runAction and not under tag 0, so several calls can wait side by side, as the two
    // from _openMenu do.
    runAction(eng::Sequence::create(eng::DelayTime::create(0), eng::CallFunc::create(fn)));
}

// --- The main menu -----------------------------------------------------------------------------------------------

void MenuScene::_relocateMenuButtons() {
    const float w = static_cast<float>(SCREEN_WIDTH), h = static_cast<float>(SCREEN_HEIGHT);
    // The middle button sits at the base and the others 1.25 button heights above and below. With
    // buttons 0.12 of the screen high, three stand at 0.48, 0.33 and 0.18; without highscores the
    // base drops and the two left stand at 0.38 and 0.23.
    const float base = _highscoresButton->isVisible() ? 0.33f : 0.23f;
    kel::Button* buttons[] = {_playButton, _shopButton, _highscoresButton};
    for (int i = 0; i < 3; ++i) {
        const float height = buttons[i]->getContentSize().height;
        buttons[i]->setPosition(0.5f * w, base * h - static_cast<float>(i - 1) * 1.25f * height);
    }
}

// Brings the menu in from the state _closeMenu left, lifts its view locks and records the view for
// the back key. A rating popup that is due comes up one frame later.
void MenuScene::_openMenu(bool animated) {
    const eng::Vec2 target(0.5f * static_cast<float>(SCREEN_WIDTH), 0.76f * static_cast<float>(SCREEN_HEIGHT));
    kel::Button* buttons[] = {_playButton, _shopButton, _highscoresButton};
    // The rating popup replaces the actions under tag 0 in the next frame with plain fades. The
    // move and the scaling would then stop near their start, leaving a logo off its place and
    // small buttons when the popup closes, so their end values are set beforehand.
    if (_showRatingPopup || !animated) {
        _logoHolder->setPosition(target);
        for (kel::Button* button : buttons) button->setScale(1);
    }
    if (animated) {
        kel::replaceAction(_logoHolder, 0,
                           eng::Spawn::create(eng::FadeTo::create(0.625f, 255),
                                              eng::EaseBackOut::create(eng::MoveTo::create(0.75f, target))));
        // The buttons pop in one after the other: each takes 0.5 s, so they are done at 0.5, 0.6
        // and 0.7 s.
        const float delays[] = {0, 0.1f, 0.2f};
        for (int i = 0; i < 3; ++i) {
            eng::FiniteTimeAction* pop = fadeAndScale(0.5f, 1, true);
            if (delays[i] > 0) pop = eng::Sequence::create(eng::DelayTime::create(delays[i]), pop);
            kel::replaceAction(buttons[i], 0, pop);
        }
        // An earlier _closeMenu may still have its delayed Hide waiting on the layer; left
        // running, it would make the reopened menu vanish.
        _menuLayer->stopActionByTag(0);
        kel::replaceAction(_menuBackgroundBlurred, 0, eng::FadeTo::create(0.5f, 0));
        kel::replaceAction(_settingsButton, 0, eng::FadeTo::create(0.5f, 255));
        // When init calls this, onEnter has not yet shown the ads popup. One frame later the check
        // sees it and keeps the sound from playing under it.
        _nextFrame([this] {
            if (!_adsPopup->isShowing()) SoundEngine::play("intro_buttons", false, 1.0f);
        });
    } else {
        for (eng::Node* node : {static_cast<eng::Node*>(_logoHolder), static_cast<eng::Node*>(_settingsButton)}) {
            node->stopActionByTag(0);
            node->setOpacity(255);
        }
        for (kel::Button* button : buttons) {
            button->stopActionByTag(0);
            button->setOpacity(255);
        }
        _menuBackgroundBlurred->stopActionByTag(0);
        _menuBackgroundBlurred->setOpacity(0);
    }
    _menuLayer->setVisible(true);
    _setLockOnAllDescendantButtons(_menuLayer, LOCK_VIEW_CLOSED, false);
    _currentView = "menu";
    // Clearing the flag here lets the popup appear once per decision: coming back from the shop
    // opens the menu without it.
    if (_showRatingPopup) {
        _nextFrame([this] { _showMenuPopup(_ratingPopup); });
        _ratingPopupLastShownTimestamp = kel::Settings::now();
        _showRatingPopup = false;
    }
}

void MenuScene::_closeMenu(bool animated) {
    const eng::Vec2 target(0.5f * static_cast<float>(SCREEN_WIDTH), 1.125f * static_cast<float>(SCREEN_HEIGHT));
    kel::Button* buttons[] = {_playButton, _shopButton, _highscoresButton};
    if (animated) {
        kel::replaceAction(_logoHolder, 0,
                           eng::Spawn::create(eng::FadeTo::create(0.25f, 0),
                                              eng::EaseCubicIn::create(eng::MoveTo::create(0.375f, target))));
        for (kel::Button* button : buttons) kel::replaceAction(button, 0, fadeAndScale(0.25f, 0.5f, false));
        // The layer is hidden after 0.25 s, when logo and buttons have faded out. The logo's move
        // lasts until 0.375 s, but its last part is invisible anyway.
        kel::replaceAction(_menuLayer, 0, eng::Sequence::create(eng::DelayTime::create(0.25f), eng::Hide::create()));
        kel::replaceAction(_menuBackgroundBlurred, 0, eng::FadeTo::create(0.25f, 255));
        kel::replaceAction(_settingsButton, 0, eng::FadeTo::create(0.25f, 0));
    } else {
        // The actions are stopped first, or a running one would overwrite the values. The values
        // are the ends of the animated branch, so _openMenu starts from the same state either way.
        _logoHolder->stopActionByTag(0);
        _logoHolder->setPosition(target);
        _logoHolder->setOpacity(0);
        for (kel::Button* button : buttons) {
            button->stopActionByTag(0);
            button->setOpacity(0);
            button->setScale(0.5f);
        }
        _menuLayer->stopActionByTag(0);
        _menuLayer->setVisible(false);
        _menuBackgroundBlurred->stopActionByTag(0);
        _menuBackgroundBlurred->setOpacity(255);
        _settingsButton->stopActionByTag(0);
        _settingsButton->setOpacity(0);
    }
    // Locked at once, also when the fade has only begun, so a second press cannot reach a button
    // on its way out.
    _setLockOnAllDescendantButtons(_menuLayer, LOCK_VIEW_CLOSED, true);
}

// --- The shop view -----------------------------------------------------------------------------------------------

void MenuScene::_openShop(bool animated) {
    _shopLayer->open(animated);
    if (animated) {
        // After _onShop this replaces the fade that _closeMenu has just started under the same
        // tag, so the background blurs from 0.5 to 0.75 s instead of from 0 to 0.25 s. When init
        // opens the shop the opacity is already 255 and nothing changes.
        kel::replaceAction(_menuBackgroundBlurred, 0,
                           eng::Sequence::create(eng::DelayTime::create(0.5f), eng::FadeTo::create(0.25f, 255)));
        _nextFrame([this] {
            if (!_adsPopup->isShowing() && !_ratingPopup->isShowing()) SoundEngine::play("shop_buttons", false, 1.0f);
        });
    }
    _setLockOnAllDescendantButtons(_shopLayer, LOCK_VIEW_CLOSED, false);
    _currentView = "shop";
}

// Leaves the background and _currentView as they are; the _openMenu that callers run next sets
// both. Without it the back key would still take the shop for the open view.
void MenuScene::_closeShop(bool animated) {
    _shopLayer->close(animated);
    _setLockOnAllDescendantButtons(_shopLayer, LOCK_VIEW_CLOSED, true);
}

void MenuScene::_updateShopItem(eng::Node* item, int previousPrice, bool animated) {
    _shopLayer->updateItem(item, previousPrice, animated);
}

void MenuScene::_updateShopItemUpgradeMarkers(bool animated) { _shopLayer->updateUpgradeMarkers(animated); }

FastLabel* MenuScene::_createShopItemValueLabel(const std::string& text, bool next, bool unit) {
    return _shopLayer->createValueLabel(text, next, unit);
}

// --- Popups ------------------------------------------------------------------------------------------------------

void MenuScene::_showMenuPopup(Popup* popup) {
    // Handles the settings and the rating popup. The menu's nodes fade away for either, while the
    // view stays "menu" and the layer remains visible, since the settings panel is its child.
    for (eng::Node* node : {static_cast<eng::Node*>(_logoHolder), static_cast<eng::Node*>(_playButton),
                            static_cast<eng::Node*>(_shopButton), static_cast<eng::Node*>(_highscoresButton)}) {
        kel::replaceAction(node, 0, eng::FadeTo::create(0.25f, 0));
    }
    kel::replaceAction(_menuBackgroundBlurred, 0, eng::FadeTo::create(0.25f, 255));
    if (popup == _settingsPopup) {
        const auto& links = _legalLinks->getChildren();
        for (std::size_t k = 0; k < links.size(); ++k) {
            eng::Node* link = links[k];
            // Hiding fades the links but leaves their scale at 1, so the small start size has to
            // be set anew. The links follow each other by 0.1 s: the third starts at 0.2 s and is
            // done at 0.45 s.
            link->setScale(0.5f);
            kel::replaceAction(
                link, 0,
                eng::Sequence::create(eng::DelayTime::create(0.1f * static_cast<float>(k)),
                                      eng::Spawn::create(eng::EaseBackOut::create(eng::ScaleTo::create(0.25f, 1)),
                                                         eng::FadeTo::create(0.25f, 255))));
        }
        popup->show(0.25f);
        // The settings button stays usable: it closes the panel again.
        _settingsButton->unlock(SETTINGS_POPUP_ID);
        for (eng::Node* link : links) {
            if (auto* button = dynamic_cast<kel::Button*>(link)) {
                // Two locks hold a link: the one of the open panel and the one _hideMenuPopup
                // sets. Both must go before it can be pressed.
                button->unlock(SETTINGS_POPUP_ID);
                button->unlock(LOCK_LEGAL_LINKS_HIDDEN);
            }
        }
    } else if (popup == _ratingPopup) {
        // Unlike with the settings panel, the settings button has no part to play here and fades
        // with the rest.
        kel::replaceAction(_settingsButton, 0, eng::FadeTo::create(0.25f, 0));
        popup->show(0.25f);
    }
}

// Undoes _showMenuPopup with the same nodes and times. Only opacities come back, so position and
// scale must already be right when the popup opens.
void MenuScene::_hideMenuPopup(Popup* popup) {
    for (eng::Node* node : {static_cast<eng::Node*>(_logoHolder), static_cast<eng::Node*>(_playButton),
                            static_cast<eng::Node*>(_shopButton), static_cast<eng::Node*>(_highscoresButton)}) {
        kel::replaceAction(node, 0, eng::FadeTo::create(0.25f, 255));
    }
    kel::replaceAction(_menuBackgroundBlurred, 0, eng::FadeTo::create(0.25f, 0));
    if (popup == _settingsPopup) {
        for (eng::Node* link : _legalLinks->getChildren()) {
            kel::replaceAction(link, 0, eng::FadeTo::create(0.25f, 0));
            // Opacity 0 alone does not block a button, so the links are locked as soon as they
            // start to fade.
            if (auto* button = dynamic_cast<kel::Button*>(link)) button->lock(LOCK_LEGAL_LINKS_HIDDEN);
        }
        popup->hide(0.25f);
    } else if (popup == _ratingPopup) {
        kel::replaceAction(_settingsButton, 0, eng::FadeTo::create(0.25f, 255));
        popup->hide(0.25f);
    }
}

// Reaches the buttons below `node` at the time of the call; one added later does not get the lock.
// Using an own id for each reason means that lifting LOCK_VIDEO_AD leaves a closed view's
// LOCK_VIEW_CLOSED in place.
void MenuScene::_setLockOnAllDescendantButtons(eng::Node* node, std::int32_t id, bool lock) {
    kel::traverseNodeDescendants(
        node,
        [id, lock](eng::Node* descendant) {
            auto* button = dynamic_cast<kel::Button*>(descendant);
            if (!button) return;
            if (lock) button->lock(id);
            else button->unlock(id);
        },
        false, true);
}

// --- Input ---------------------------------------------------------------------------------------------------------

void MenuScene::_onKeyReleased(eng::KeyCode key, eng::Event* event) {
    // One press undoes one thing, tested from the top down: the video result, the ads popup, the
    // rating and settings popups, then the view. In the shop it closes the berries popup or else
    // returns to the menu; in the menu it ends the application.
    if (key != eng::KeyCode::BACK) return;
    event->stopPropagation();
    // The key is swallowed while a video is pending, so the view cannot change before "ended" or
    // "unavailable" arrives.
    if (_videoRequestedFromShop) return;
    if (_videoResultPopup->isShowing()) {
        _videoResultPopup->hide(0.25f);
    } else if (_adsPopup->isShowing()) {
        // An ads popup that cannot be closed yet still uses up the press, so the key does not
        // reach what lies beneath.
        if (_adsPopup->isClosable()) _adsPopup->hide();
    } else if (_ratingPopup->isShowing()) {
        _hideMenuPopup(_ratingPopup);
    } else if (_settingsPopup->isShowing()) {
        _hideMenuPopup(_settingsPopup);
    } else if (_currentView != "shop") {
        eng::Application::getInstance().end();
    } else if (!_shopLayer->getNotEnoughBerriesPopup()->isShowing()) {
        _closeShop(true);
        _openMenu(true);
    } else {
        _shopLayer->getNotEnoughBerriesPopup()->hide(0.25f);
    }
}

void MenuScene::_onPlay() {
    SoundEngine::play("button_alt", false, 1.0f);
    // Also locks the menu's buttons, so a second press cannot queue another change of scene.
    _closeMenu(true);
    // The game scene is created in the last step, at 0.35 s, so the work of building it falls
    // after the fade of 0.25 s and does not make it stutter. The music fade below has ended by
    // then too.
    runAction(eng::Sequence::create(
        eng::DelayTime::create(0.25f), eng::CallFunc::create([this] { _menuLayer->setVisible(false); }),
        eng::DelayTime::create(0.1f),
        eng::CallFunc::create([] { eng::Application::getInstance().replaceScene(GameScene::create(false, 0)); })));
    SoundEngine::fadeMusicVolumeTo(0, 0.25f, true);
}

void MenuScene::_onShop() {
    SoundEngine::play("button_alt", false, 1.0f);
    _closeMenu(true);
    _openShop(true);
}

void MenuScene::_onHighscores() {
    SoundEngine::play("button_alt", false, 1.0f);
    if (PlatformBridge::isBusy()) return;
    // Set before the login call, so that the answer finds it however soon it comes.
    _highscoresRequested = true;
    GameServices::login(true);
}

void MenuScene::_onShopBack() {
    _closeShop(true);
    _openMenu(true);
    SoundEngine::play("button_back", false, 1.0f);
}

void MenuScene::_onShopVideo() {
    // Busy lasts until "started" or "unavailable" arrives, while the flag and the locks on the
    // whole scene last until "ended" or "unavailable". The flag stops the back key, which the
    // button locks do not cover.
    PlatformBridge::setBusy(true);
    _videoRequestedFromShop = true;
    _setLockOnAllDescendantButtons(this, LOCK_VIDEO_AD, true);
    PlatformBridge::playVideoAd(GameState::areSoundsOn());
    SoundEngine::play("button_normal", false, 1.0f);
}

void MenuScene::_onSettings() {
    if (_settingsPopup->isShowing()) {
        _hideMenuPopup(_settingsPopup);
        SoundEngine::play("button_back", false, 1.0f);
    } else {
        _showMenuPopup(_settingsPopup);
    }
}

// --- Platform answers ------------------------------------------------------------------------------------------------

void MenuScene::onReceivedGameServicesLoginState(bool loggedIn) {
    // Answers both the request from onEnter and a press on highscores. Without the press the
    // button merely appears and the others move up to make room; with it the highscores are
    // requested and automatic login is switched on.
    if (loggedIn) {
        if (_highscoresRequested) {
            GameServices::requestHighscores("");
            GameState::setAutomaticGameServicesLogin(true);
        }
        _highscoresButton->setVisible(true);
        _relocateMenuButtons();
    }
    // Cleared after a failed login too, or a later login that nobody asked for would bring up the
    // highscores.
    _highscoresRequested = false;
}

void MenuScene::onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                                  const std::string& base64ImageData, int imageWidth, int imageHeight,
                                                  int distance) {
    // The menu shows no pins, but keeps the friend's picture ready for the
    // next run.
    (void)playerName;
    (void)distance;
    FriendPin::cacheImage(playerId, base64ImageData, imageWidth, imageHeight);
}

// Each state is handled by itself. "completed" grants the reward but lifts no lock, so a finished
// video needs "ended" as well; an "ended" alone brings the scene back without a reward.
void MenuScene::onReceivedVideoAdState(const std::string& state) {
    if (state == "started") {
        PlatformBridge::setBusy(false);
        SoundEngine::pauseMusic();
    } else if (state == "ended") {
        _videoRequestedFromShop = false;
        _setLockOnAllDescendantButtons(this, LOCK_VIDEO_AD, false);
        SoundEngine::resumeMusic();
    } else if (state == "unavailable") {
        // No "started" came before this, so the busy state is still set and has to be cleared
        // here, while the music was not paused and needs no resuming.
        _videoRequestedFromShop = false;
        _setLockOnAllDescendantButtons(this, LOCK_VIDEO_AD, false);
        PlatformBridge::setBusy(false);
        PlatformBridge::showMessage(MenuUi::text("system_no_video_ad_available"));
    } else if (state == "completed") {
        const int berries = GameState::getNumBerries() + VIDEO_AD_REWARD;
        // Stored before the counter and the markers are refreshed, so that code reading the game
        // state finds the new sum.
        GameState::setNumBerries(berries);
        _shopLayer->getBerriesCounterLabel()->setText(kel::intToString(berries));
        _updateShopItemUpgradeMarkers(true);
        _videoResultPopup->show(0.25f);
    }
}
