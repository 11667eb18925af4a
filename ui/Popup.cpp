/*
 * Shows and hides a panel with a scale-and-fade animation while keeping buttons elsewhere in the
 * scene graph locked. Entering the scene puts the popup into the hidden state, so `show` has to
 * come after that. `show` locks the buttons of the whole tree under the popup's id and frees its
 * own once the pop has ended; `hide` locks its own during the animation and then releases that id
 * everywhere. Both run under one action tag, so the later call replaces the earlier one together
 * with its pending callbacks.
 */
#include "ui/Popup.h"

#include <algorithm>
#include <vector>

#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/sprite/Sprite.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/TweenNode.h"
#include "sound/SoundEngine.h"

Popup* Popup::create(eng::Node* back, std::int32_t id, bool swing) {
    return eng::createAutoreleased<Popup>(back, id, swing);
}

bool Popup::init(eng::Node* back, std::int32_t id, bool swing) {
    if (!eng::Node::init() || !back) return false;
    _back = back;
    _id = id;
    addChild(_back);
    const eng::Size& size = _back->getContentSize();
    // The popup takes the scaled size of its back, so the back must have its final scale before
    // this call.
    setContentSize(eng::Size(size.width * _back->getScaleX(), size.height * _back->getScaleY()));
    // Lets the fades in `show` and `hide` reach the children instead of changing the popup node
    // alone.
    setCascadeOpacityEnabled(true);
    _showing = false;
    if (swing) {
        // Starting at one end of the swing lets the six-second cycle repeat without a jump.
        setRotation3D(eng::Vec3(0, -3, 0));
        auto* there = eng::EaseSineInOut::create(eng::RotateTo::create(3, eng::Vec3(0, 3, 0)));
        auto* back3D = eng::EaseSineInOut::create(eng::RotateTo::create(3, eng::Vec3(0, -3, 0)));
        kel::replaceAction(this, SWING_ACTION_TAG, eng::RepeatForever::create(eng::Sequence::create(there, back3D)));
    }
    return true;
}

Popup* Popup::createDefaultPopup(std::int32_t id, const std::function<void()>& onClose, float sizeFactor) {
    auto* popup = new Popup();
    if (popup->initDefaultPopup(id, onClose, sizeFactor)) {
        popup->autorelease();
        return popup;
    }
    // Gives up the reference held since `new`, which frees the half-built popup; on success the
    // autorelease pool takes that reference over.
    popup->release();
    return nullptr;
}

bool Popup::initDefaultPopup(std::int32_t id, const std::function<void()>& onClose, float sizeFactor) {
    eng::Sprite* back = eng::Sprite::createWithSpriteFrameName("popup");
    if (!back) return false;
    // The height is capped twice. With UI_UNIT 40 and SCREEN_HEIGHT 1000, base is min(440, 550) =
    // 440; a size factor of 2 asks for 880 and gets 800.
    const float base = std::min(11.0f * static_cast<float>(UI_UNIT), 0.55f * static_cast<float>(SCREEN_HEIGHT));
    const float target = std::min(0.8f * static_cast<float>(SCREEN_HEIGHT), sizeFactor * base);
    const eng::Size backSize = back->getContentSize();
    if (backSize.height > 0) back->setScale(target / backSize.height);
    if (!init(back, id, true)) return false;
    setPosition(static_cast<float>(SCREEN_WIDTH / 2), static_cast<float>(SCREEN_HEIGHT / 2));

    // The close button keeps its size whatever the size factor: 0.22 of the
    // width a popup of the base height would have.
    kel::TweenNode* closeContent = kel::TweenNode::create();
    closeContent->setCascadeOpacityEnabled(true);
    eng::Sprite* closeSprite = eng::Sprite::createWithSpriteFrameName("button_close");
    const eng::Size closeSize = closeSprite->getContentSize();
    if (closeSize.width > 0 && backSize.height > 0) {
        closeSprite->setScale(0.22f * base * backSize.width / backSize.height / closeSize.width);
    }
    closeContent->addChild(closeSprite);
    // A node does not take its size from its children, so the scaled sprite size is set by hand;
    // the button's placement below depends on it.
    closeContent->setContentSize(closeSize * closeSprite->getScale());
    Util::bindWobbleAnimation(closeContent, 2, 0.975f);

    kel::Button::PressBehaviour behaviour;
    behaviour.type = kel::Button::PressBehaviour::SCALE;
    behaviour.duration = 0.1f;
    behaviour.scale = 0.975f;
    // A copy for the button's callback, because the caller's function object may be gone by the
    // time of a press. The button itself does not hide the popup: that is up to `onClose`, and
    // with an empty one a press just plays the sound.
    const std::function<void()> close = onClose;
    kel::Button* closeButton = kel::Button::create(
        [close] {
            if (close) close();
            SoundEngine::play("button_back", false, 1.0f);
        },
        closeContent, behaviour, 1);
    const eng::Size& popupSize = getContentSize();
    const eng::Size& buttonSize = closeButton->getContentSize();
    // Measured from the middle of the panel towards its upper right corner, then drawn in by a
    // quarter of the button's size.
    closeButton->setPosition(0.43f * popupSize.width - 0.25f * buttonSize.width,
                             0.41f * popupSize.height - 0.25f * buttonSize.height);
    addChild(closeButton, 10);
    _closeButton = closeButton;
    _soundOnShow = "popup";
    return true;
}

// Works on the text's present bounds, so call it again after changing the text or its scale. The
// text must be a direct child: its box and the button's position are compared in the popup's
// coordinates.
void Popup::keepClearOfCloseButton(eng::Node* text) const {
    if (!_closeButton || !text || text->getParent() != this) return;
    // The button's content is centred on its position.
    const eng::Size button = kel::scaledSize(_closeButton);
    const eng::Vec2 at = _closeButton->getPosition();
    const float width = getContentSize().width;
    // For a popup 660 wide with a button 145.2 wide at x 247.5, this is 247.5 - 72.6 - 13.2 =
    // 161.7; with left at -277.2 the text has 438.9 to fit in.
    const float right = at.x - 0.5f * button.width - 0.02f * width; // a gap before the button
    const float left = -0.42f * width;                              // the panel's left margin
    eng::Rect box = text->getBoundingBox();
    const bool besideButton =
        box.getMaxY() > at.y - 0.5f * button.height && box.getMinY() < at.y + 0.5f * button.height;
    // Text above or below the button may use the full width. When no room is left between margin
    // and button, nothing is changed.
    if (!besideButton || box.getMaxX() <= right || right <= left) return;
    if (box.size.width > right - left) {
        text->setScale(kel::scaleToWidth(text, right - left));
        // Scaling moves the edges, so the box is read again before the shift.
        box = text->getBoundingBox();
    }
    // Puts the right edge exactly on the limit whatever the text's anchor. In the example above,
    // centred text 400 wide ends at 200 and moves left by 38.3.
    text->setPositionX(text->getPositionX() + right - box.getMaxX());
}

float Popup::getBackScale() const { return _back ? _back->getScale() : 1.0f; }

void Popup::setBackSpriteFrame(const std::string& name) {
    if (auto* sprite = dynamic_cast<eng::Sprite*>(_back)) sprite->setSpriteFrame(name);
}

void Popup::onEnter() {
    eng::Node::onEnter();
    // Also applies on re-entering: a popup that was showing comes back hidden and has to be shown
    // again.
    hide(0);
}

void Popup::_setUILock(bool lock, bool ownOnly) {
    eng::Node* root = this;
    // From the topmost ancestor the traversal reaches buttons outside the popup too; otherwise it
    // covers just this popup's subtree.
    if (!ownOnly) {
        while (root->getParent()) root = root->getParent();
    }
    kel::traverseNodeDescendants(
        root,
        [this, lock](eng::Node* node) {
            auto* button = dynamic_cast<kel::Button*>(node);
            if (!button) return;
            // Locks are told apart by popup id, so releasing this one leaves the locks of other
            // popups in place.
            if (lock) button->lock(_id);
            else button->unlock(_id);
        },
        false, true);
}

void Popup::_freeOwnButtons() {
    _setUILock(false, true);
    // A popup shown over another one that was already showing: the lower
    // popup locked this popup's buttons too when it showed, and only it would
    // remove that lock, when it hides. Without this the upper popup could
    // not be used at all.
    eng::Node* root = this;
    while (root->getParent()) root = root->getParent();
    // With popup 1 showing and popup 2 opened over it, popup 2's buttons carry locks 1 and 2 and
    // lose both here, while popup 1's buttons keep lock 2 until popup 2 hides.
    std::vector<std::int32_t> below;
    kel::traverseNodeDescendants(
        root,
        [this, &below](eng::Node* node) {
            auto* popup = dynamic_cast<Popup*>(node);
            if (popup && popup != this && popup->isShowing()) below.push_back(popup->getId());
        },
        false, true);
    if (below.empty()) return;
    kel::traverseNodeDescendants(
        this,
        [&below](eng::Node* node) {
            auto* button = dynamic_cast<kel::Button*>(node);
            if (!button) return;
            for (std::int32_t id : below) button->unlock(id);
        },
        false, true);
}

void Popup::_playSoundOnShow() {
    if (!_soundOnShow.empty()) SoundEngine::play(_soundOnShow, false, 1.0f);
}

void Popup::show(float duration) {
    // Locks the popup's own buttons as well, so none can be pressed during the pop.
    _setUILock(true, false);
    _showing = true;
    setVisible(true);
    if (duration <= 0) {
        // An unfinished hide must not make the popup vanish afterwards.
        stopActionByTag(SHOW_HIDE_ACTION_TAG);
        setScale(1);
        setOpacity(255);
        _freeOwnButtons();
        return;
    }
    // The zero delay starts the pop on the next frame; the popup's own buttons
    // stay locked until it has finished.
    auto* start = eng::CallFunc::create([this, duration] {
        auto* pop = eng::Spawn::create(eng::EaseBackOut::create(eng::ScaleTo::create(duration, 1)),
                                       eng::FadeTo::create(duration, 255));
        auto* unlockOwn = eng::CallFunc::create([this] { _freeOwnButtons(); });
        // Replaces the sequence that is running this very callback, which was its last step, so
        // the pop stays under the same tag and a later `hide` can cancel it.
        kel::replaceAction(this, SHOW_HIDE_ACTION_TAG, eng::Sequence::create(pop, unlockOwn));
    });
    kel::replaceAction(this, SHOW_HIDE_ACTION_TAG, eng::Sequence::create(eng::DelayTime::create(0), start));
    // Reached by the animated path alone; an immediate show is silent.
    _playSoundOnShow();
}

void Popup::hide(float duration) {
    // Cleared before the animation starts, so a popup that is still vanishing no longer counts as
    // showing in `_freeOwnButtons`.
    _showing = false;
    if (duration <= 0) {
        // An unfinished show must not unlock the popup's buttons afterwards.
        stopActionByTag(SHOW_HIDE_ACTION_TAG);
        setScale(0.5f);
        setOpacity(0);
        setVisible(false);
        _setUILock(false, false);
        return;
    }
    // The rest of the tree still holds the lock from `show`; this adds the popup's own buttons
    // until `done` releases them all.
    _setUILock(true, true);
    auto* start = eng::CallFunc::create([this, duration] {
        auto* vanish = eng::Spawn::create(eng::EaseBackIn::create(eng::ScaleTo::create(duration, 0.5f)),
                                          eng::FadeTo::create(duration, 0));
        auto* done = eng::CallFunc::create([this] {
            setVisible(false);
            _setUILock(false, false);
        });
        kel::replaceAction(this, SHOW_HIDE_ACTION_TAG, eng::Sequence::create(vanish, done));
    });
    kel::replaceAction(this, SHOW_HIDE_ACTION_TAG, eng::Sequence::create(eng::DelayTime::create(0), start));
}
