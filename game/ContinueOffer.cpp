/*
 * Builds three cards and a countdown node into the HUD layer once, hidden, and afterwards shows
 * and hides them as the offer moves on. show() opens the offer and can start a timed action that
 * ends in _giveUp(). Button presses, the back key and the video's states lead to another card or
 * out through one of the two callbacks. _giveUp(), _backToOffer() and _continueAfterVideo() first
 * test that their card is showing, so a late or repeated event does nothing.
 */
#include "game/ContinueOffer.h"

#include <utility>

#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/sprite/Sprite.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "menu/MenuUi.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/Popup.h"

namespace {

constexpr int PRICE_LABEL_TAG = 3;

} // namespace

// The buttons, popups and countdown actions capture this object by raw pointer while the layer
// owns the nodes, so the offer must outlive whatever can still fire. Either callback may be empty;
// each is tested before its call.
ContinueOffer::ContinueOffer(eng::Node* layer, Actions actions) : _layer(layer), _actions(std::move(actions)) {
    _buildOffer();
    _buildNotEnoughBerries();
    _buildVideoResult();
}

void ContinueOffer::_buildOffer() {
    _popup = Popup::createDefaultPopup(
        POPUP_ID, [this] { _giveUp(); }, 1.1f);
    _popup->setSoundOnShow("");
    if (kel::Button* close = _popup->getCloseButton()) close->setAutomationName("continue.close");
    const float w = _popup->getContentSize().width, h = _popup->getContentSize().height;
    MenuUi::cardText(_popup, MenuUi::text("gameover_continue"), 0.0475f * w, 0.34f * h);
    eng::Sprite* sad = eng::Sprite::createWithSpriteFrameName("icon_sad_character");
    sad->setScale(kel::scaleToWidth(sad, 0.31f * w));
    _popup->addChild(sad);

    // The refill button: its text, a berry and the price beside it.
    kel::TweenNode* refill = MenuUi::spriteContent("button", 0.41f * w, 0.975f);
    const eng::Size size = refill->getContentSize();
    FastLabel* label = MenuUi::label(MenuUi::text("gameover_fill_health"), FastLabel::LOW, FastLabel::NONE, 0.04f * w);
    label->setAlignment(FastLabel::CENTER);
    label->setPositionY(0.01f * w);
    refill->addChild(label);
    eng::Sprite* berry = eng::Sprite::createWithSpriteFrameName("icon_berry");
    berry->setScale(kel::scaleToWidth(berry, 0.25f * size.width));
    berry->setPosition(0.42f * size.width, 0.3f * size.height);
    refill->addChild(berry);
    // The price stands on the card right of the berry, in ink: over the
    // berry or in white it would not read.
    _priceLabel = MenuUi::label("", FastLabel::LOW, FastLabel::NONE, 0.06f * w);
    _priceLabel->setTag(PRICE_LABEL_TAG);
    _priceLabel->setTextColor(MenuUi::ink());
    _priceLabel->setAnchorPoint({0, 0.4f});
    // The berry is 0.25 of the content's width and centred at 0.42, so its right edge is at 0.42 +
    // 0.125 = 0.545. With a horizontal anchor of 0 the price starts there and grows to the right,
    // whatever its number of digits.
    _priceLabel->setPosition(berry->getPositionX() + 0.5f * kel::scaledSize(berry).width, berry->getPositionY());
    refill->addChild(_priceLabel);
    _refill = MenuUi::button([this] { _payWithBerries(); }, refill, 0.975f, 1, "continue.berries");
    _popup->addChild(_refill);

    if (PlatformBridge::areVideoAdsAvailable()) {
        kel::TweenNode* video = MenuUi::spriteContent("button_video_gameover", 0.32f * w, 0.975f);
        _video = MenuUi::button([this] { _watchVideo(); }, video, 0.95f, 1, "continue.video");
        _video->setPosition(-0.25f * w, -0.475f * h + _video->getContentSize().height);
        _popup->addChild(_video);
    }
    // Without a video button the refill button stands in the middle; with one it moves right to
    // 0.15 w, as the video button takes −0.25 w. This must come after the block above, which
    // decides whether _video is null.
    _refill->setPosition(_video ? 0.15f * w : 0.0f, -0.475f * h + _refill->getContentSize().height);
    _layer->addChild(_popup, 2);

    // The digits count down over a shadow above the card.
    _countdown = eng::Node::create();
    // Lets the fades run on this one node carry the shadow and the digits with them.
    _countdown->setCascadeOpacityEnabled(true);
    _countdown->setPosition(static_cast<float>(SCREEN_WIDTH / 2), static_cast<float>(SCREEN_HEIGHT / 2) + 0.6f * h);
    _countdown->setOpacity(0);
    _countdown->setVisible(false);
    eng::Sprite* shadow = eng::Sprite::createWithSpriteFrameName("popup_game_over_top_shadow");
    shadow->setScale(kel::scaleToWidth(shadow, 0.8f * w));
    _countdown->addChild(shadow);
    _layer->addChild(_countdown, 2);
}

void ContinueOffer::_buildNotEnoughBerries() {
    _notEnoughBerries = Popup::createDefaultPopup(
        NOT_ENOUGH_BERRIES_POPUP_ID, [this] { _backToOffer(); }, 0.7f);
    if (kel::Button* close = _notEnoughBerries->getCloseButton()) close->setAutomationName("not_enough_berries.close");
    const float w = _notEnoughBerries->getContentSize().width, h = _notEnoughBerries->getContentSize().height;
    MenuUi::cardText(_notEnoughBerries, MenuUi::text("shop_not_enough_berries"), 0.065f * w, 0.22f * h);
    _layer->addChild(_notEnoughBerries, 2);
}

void ContinueOffer::_buildVideoResult() {
    _videoResult = Popup::createDefaultPopup(
        VIDEO_RESULT_POPUP_ID, [this] { _continueAfterVideo(); }, 0.8f);
    if (kel::Button* close = _videoResult->getCloseButton()) close->setAutomationName("video_result.close");
    const float w = _videoResult->getContentSize().width, h = _videoResult->getContentSize().height;
    MenuUi::cardText(_videoResult, MenuUi::text("gameover_video_ad_result"), 0.054f * w, 0.11f * h);
    kel::Button* go = MenuUi::button(
        [this] {
            _continueAfterVideo();
            SoundEngine::play("button_back");
        },
        MenuUi::spriteContent("button_continue", 0.32f * w, 0.95f), 0.95f, 1, "video_result.continue");
    go->setPositionY(-0.5f * h + 0.7f * go->getContentSize().height);
    _videoResult->addChild(go);
    _layer->addChild(_videoResult, 2);
}

// --- The offer ------------------------------------------------------------------------------------------

void ContinueOffer::show(bool countdown, int price) {
    // Kept because _payWithBerries() charges it and _backToOffer() shows the offer again with it.
    _price = price;
    _priceLabel->setText(kel::intToString(price));
    _popup->show(0.25f);
    if (!countdown) return;
    _countdownValue = COUNTDOWN_FROM;
    // The first digit comes after 0.25 + 0.5 = 0.75 s, then one each second: 5 at 0.75 s, 1 at
    // 4.75 s, and _giveUp() at 5.75 s. The shared tag lets stopCountdown() replace the whole
    // sequence, the giving up at its end included.
    kel::replaceAction(
        _countdown, COUNTDOWN_ACTION_TAG,
        eng::Sequence::create(eng::Show::create(), eng::FadeTo::create(0.25f, 255), eng::DelayTime::create(0.5f),
                              eng::Repeat::create(eng::Sequence::create(eng::CallFunc::create([this] { _tick(); }),
                                                                        eng::DelayTime::create(1)),
                                                  COUNTDOWN_FROM),
                              eng::CallFunc::create([this] { _giveUp(); })));
    _countdownSound = SoundEngine::play("game_over_countdown");
}

void ContinueOffer::_tick() {
    const float size = 0.15f * _popup->getContentSize().width;
    FastLabel* digit = MenuUi::label(kel::intToString(_countdownValue), FastLabel::MEDIUM, FastLabel::THICK, size);
    digit->setAlignment(FastLabel::CENTER);
    digit->setTextColor(eng::Color4B(255, 255, 255, 0));
    _countdown->addChild(digit);
    // A digit lives 0.1 + 0.75 = 0.85 s and removes itself before the next tick a second later, so
    // two digits do not overlap.
    digit->runAction(eng::Sequence::create(
        eng::DelayTime::create(0.1f),
        eng::Spawn::create(eng::FadeTo::create(0.75f, 0),
                           eng::EaseSineInOut::create(eng::ScaleTo::create(0.75f, 0.5f * digit->getScale()))),
        eng::RemoveSelf::create()));
    // Lowered after the digit is made, so the first tick shows COUNTDOWN_FROM and the value is 0
    // after the last.
    --_countdownValue;
}

void ContinueOffer::stopCountdown() {
    kel::replaceAction(_countdown, COUNTDOWN_ACTION_TAG,
                       eng::Sequence::create(eng::FadeTo::create(0.25f, 0), eng::Hide::create()));
    // −1 means that no countdown sound is held. Resetting the id below makes a second call, such
    // as hide() after _watchVideo(), leave the sound alone.
    if (_countdownSound != -1) SoundEngine::fadeVolumeTo(_countdownSound, 0, 0.5f, true);
    _countdownSound = -1;
}

void ContinueOffer::hide() {
    _popup->hide(0.25f);
    stopCountdown();
}

void ContinueOffer::_giveUp() {
    // The countdown's end and the close button may meet in one frame: the
    // run ends once.
    if (!_popup->isShowing()) return;
    hide();
    if (_actions.giveUp) _actions.giveUp();
}

void ContinueOffer::_payWithBerries() {
    // Comes before the price check so that the countdown cannot end the run while the
    // not-enough-berries card is up. At a price of 10, a player with 10 berries pays and keeps 0;
    // one with 9 gets the card and keeps all 9.
    hide();
    const int berries = GameState::getNumBerries();
    if (berries < _price) {
        _notEnoughBerries->show(0.25f);
        return;
    }
    GameState::setNumBerries(berries - _price);
    if (_actions.continueRun) _actions.continueRun();
    SoundEngine::play("button_cash");
}

void ContinueOffer::_backToOffer() {
    if (!_notEnoughBerries->isShowing()) return;
    _notEnoughBerries->hide(0.25f);
    // Without the countdown nothing gives up by itself any more; the offer waits for the player.
    show(false, _price);
}

bool ContinueOffer::onBackKey() {
    if (_notEnoughBerries->isShowing()) {
        _backToOffer();
        return true;
    }
    if (_videoResult->isShowing()) {
        _continueAfterVideo();
        return true;
    }
    return false;
}

// --- The video ---------------------------------------------------------------------------------------------

void ContinueOffer::_watchVideo() {
    // Otherwise the countdown would run out and end the run behind the video. The offer card
    // itself stays up, because "completed" counts only while it shows.
    stopCountdown();
    PlatformBridge::setBusy(true);
    // Set before the video is requested, so that a state reported from within playVideoAd() is not
    // dropped.
    _videoPlaying = true;
    _lockScene(true);
    PlatformBridge::playVideoAd(GameState::areSoundsOn());
    SoundEngine::play("button_normal");
}

void ContinueOffer::onVideoAdState(const std::string& state) {
    if (!_videoPlaying) return;
    if (state == "started") {
        PlatformBridge::setBusy(false);
    } else if (state == "completed") {
        // _videoPlaying stays true and the buttons stay locked here; "ended" has still to follow
        // and free them. A video that ends without "completed" leaves the offer open, with no
        // countdown.
        if (!_popup->isShowing()) return;
        hide();
        _videoResult->show(0.25f);
    } else if (state == "ended" || state == "unavailable") {
        _videoPlaying = false;
        _lockScene(false);
        if (state == "unavailable") {
            // No "started" has cleared the busy indicator that _watchVideo() raised, so it is
            // taken down here.
            PlatformBridge::setBusy(false);
            PlatformBridge::showMessage(MenuUi::text("system_no_video_ad_available"));
        }
    }
}

void ContinueOffer::_continueAfterVideo() {
    // The close button, the continue button and the back key all lead here; the first one hides
    // the card and continues the run, the others return.
    if (!_videoResult->isShowing()) return;
    _videoResult->hide(0.25f);
    if (_actions.continueRun) _actions.continueRun();
}

void ContinueOffer::_lockScene(bool lock) {
    // Climbs to the topmost node, since buttons outside the HUD layer must be locked too. Only
    // buttons in the tree at that moment are reached, so one added during the video is not locked.
    eng::Node* root = _layer;
    while (root->getParent()) root = root->getParent();
    kel::traverseNodeDescendants(
        root,
        [lock](eng::Node* node) {
            auto* button = dynamic_cast<kel::Button*>(node);
            if (!button) return;
            if (lock) button->lock(VIDEO_LOCK);
            else button->unlock(VIDEO_LOCK);
        },
        false, true);
}
