/*
 * Turns touches that begin inside a rectangular zone into a press, its hover changes, and a
 * callback when the finger lifts inside. The listener exists while the node is in the running
 * scene and feeds began, moved and ended events to the handlers. These all pass through
 * _updatePressState, which keeps _pressed and _inside and plays the visual effect. Locks refuse
 * new touches and cancel a press under way. User callbacks are copied before they run, since they
 * may replace themselves or release the button.
 */
#include "kel/Button.h"

#include <algorithm>
#include <cassert>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/event/Event.h"
#include "engine/event/EventListener.h"
#include "kel/SceneGraph.h"
#include "kel/TouchListening.h"

namespace kel {

Button* Button::create(const Callback& callback, eng::Node* content, const PressBehaviour& behaviour,
                       std::int32_t touchPriority) {
    return eng::createAutoreleased<Button>(callback, content, behaviour, touchPriority);
}

bool Button::init(const Callback& callback, eng::Node* content, const PressBehaviour& behaviour,
                  std::int32_t touchPriority) {
    // A null content stops a debug build here; with asserts compiled out, init returns false
    // instead.
    assert(content && "kel::Button needs a content node (an empty kel::TweenNode will do)");
    if (!TweenNode::init() || !content) return false;
    _callback = callback;
    _content = content;
    _pressBehaviour = behaviour;
    _touchPriority = touchPriority;
    _pressed = false;
    _inside = false;

    // The press effect scales this inner node, not the button. _containsPoint converts through the
    // button's own transform, so the touch zone keeps its size while the picture shrinks or grows.
    _container = eng::Node::create();
    _container->setCascadeOpacityEnabled(true);
    addChild(_container);
    _container->addChild(_content);
    _container->setContentSize(_content->getContentSize());
    setContentSize(_container->getContentSize());
    if (_pressBehaviour.type == PressBehaviour::PRESSED_NODE && _pressBehaviour.pressedNode) {
        _container->addChild(_pressBehaviour.pressedNode);
        _pressBehaviour.pressedNode->setVisible(false);
    }
    // Fractions of the content size, measured from the button's local origin: a width of 200 gives
    // x from -100 to 100.
    setTouchZone(-0.5f, 0.5f, -0.5f, 0.5f);
    setCascadeOpacityEnabled(true);
    return true;
}

Button::~Button() { kel::stopListeningToTouches(_touchListener); }

void Button::setTouchZone(float left, float right, float bottom, float top) {
    _zoneLeft = left;
    _zoneRight = right;
    _zoneBottom = bottom;
    _zoneTop = top;
}

// --- Locks --------------------------------------------------------------------------------

void Button::lock(std::int32_t id) {
    // Ids form a set, not a count: after lock(3), lock(3), a single unlock(3) removes that lock. A
    // repeated id also skips the release below.
    if (std::find(_lockIds.begin(), _lockIds.end(), id) != _lockIds.end()) return;
    _lockIds.push_back(id);
    forceRelease();
}

void Button::unlock(std::int32_t id) {
    auto it = std::find(_lockIds.begin(), _lockIds.end(), id);
    if (it != _lockIds.end()) _lockIds.erase(it);
}

void Button::removeAllLocks() { _lockIds.clear(); }

void Button::trigger() {
    // Locks and visibility are not checked here; they are tested only when a touch begins.
    if (!_callback) return;
    // A copy: the callback may replace itself or destroy this button.
    Callback callback = _callback;
    callback();
}

// Cancels a press without triggering. With _pressed cleared, the later moved and ended events of
// that touch are ignored. The release callback gets false, even if no press was under way.
void Button::forceRelease() {
    eng::RefPtr<Button> keep(this);
    _updatePressState(false, false);
    if (_onRelease) {
        ReleaseCallback onRelease = _onRelease;
        onRelease(false);
    }
}

// --- Listener -----------------------------------------------------------------------------

void Button::onEnter() {
    TweenNode::onEnter();
    if (_touchListener) return;
    _touchListener = listenToTouches(
        _touchPriority, true, [this](eng::Touch* t, eng::Event* e) { return _onTouchBegan(t, e); },
        [this](eng::Touch* t, eng::Event* e) { _onTouchMoved(t, e); },
        [this](eng::Touch* t, eng::Event* e) { _onTouchEnded(t, e); });
    _touchListener->claimsTouch = [this](const eng::Touch* t) { return _acceptsTouch(t); };
}

void Button::onExit() {
    kel::stopListeningToTouches(_touchListener);
    TweenNode::onExit();
}

// --- Touch handling -------------------------------------------------------------------------

bool Button::_containsPoint(const eng::Vec2& worldPoint) const {
    const eng::Size& size = getContentSize();
    // Only two opposite corners are converted and compared as an axis-aligned box, which fits a
    // button that is neither rotated nor mirrored in the world. Points on the edges count as
    // inside.
    const eng::Vec2 lowerLeft = convertToWorldSpace({size.width * _zoneLeft, size.height * _zoneBottom});
    const eng::Vec2 upperRight = convertToWorldSpace({size.width * _zoneRight, size.height * _zoneTop});
    return lowerLeft.x <= worldPoint.x && worldPoint.x <= upperRight.x && lowerLeft.y <= worldPoint.y &&
           worldPoint.y <= upperRight.y;
}

bool Button::_acceptsTouch(const eng::Touch* touch) const {
    // Only the touch with id 0 can press, so further fingers are ignored.
    return touch->getId() == 0 && isNodeVisibleInSceneGraph(this) && !isLocked() &&
           _containsPoint(touch->getLocation());
}

bool Button::_onTouchBegan(eng::Touch* touch, eng::Event*) {
    if (!_acceptsTouch(touch)) return false;
    eng::RefPtr<Button> keep(this);
    _updatePressState(true, true);
    if (_onPress) {
        Callback onPress = _onPress;
        onPress();
    }
    return true;
}

void Button::_onTouchMoved(eng::Touch* touch, eng::Event*) {
    if (!_pressed) return;
    eng::RefPtr<Button> keep(this);
    // Sliding off the zone keeps the press alive but not inside; sliding back makes it count
    // again.
    _updatePressState(true, _containsPoint(touch->getLocation()));
}

void Button::_onTouchEnded(eng::Touch*, eng::Event*) {
    if (!_pressed) return;
    // The callback may remove this button from the scene; keep it alive until
    // the press is finished.
    eng::RefPtr<Button> keep(this);
    // Read before trigger(), because a callback that locks this button clears _inside through
    // forceRelease.
    const bool triggered = _inside;
    if (triggered) trigger();
    _updatePressState(false, false);
    if (_onRelease) {
        ReleaseCallback onRelease = _onRelease;
        onRelease(triggered);
    }
}

void Button::_updatePressState(bool pressed, bool inside) {
    const bool wasDown = _pressed && _inside;
    _pressed = pressed;
    _inside = inside;
    const bool down = pressed && inside;
    // Only a change of "pressed and inside" has an effect. Lifting a finger that had already slid
    // off goes from (true, false) to (false, false), so no animation or hover callback repeats.
    if (down == wasDown) return;

    const PressBehaviour& b = _pressBehaviour;
    switch (b.type) {
    case PressBehaviour::SCALE: {
        _container->stopActionByTag(0);
        // Jumping to the pressed scale before releasing shows the whole bounce
        // even for a tap shorter than the press animation.
        if (!down) _container->setScale(b.scale);
        auto* scale = eng::ScaleTo::create(b.duration, down ? b.scale : 1.0f);
        replaceAction(_container, 0, eng::EaseSineInOut::create(scale));
        break;
    }
    case PressBehaviour::PRESSED_NODE: {
        eng::Node* pressedNode = b.pressedNode;
        if (!pressedNode) break;
        // Without a duration the two nodes swap at once. With one, the content stays visible and
        // the pressed node fades over it.
        if (b.duration <= 0) {
            _content->setVisible(!down);
            pressedNode->setVisible(down);
            break;
        }
        pressedNode->stopActionByTag(0);
        if (down) {
            pressedNode->setVisible(true);
            pressedNode->setOpacity(0);
            replaceAction(pressedNode, 0, eng::EaseSineInOut::create(eng::FadeTo::create(b.duration, 255)));
        } else {
            // Starts from full opacity even if the fade-in was cut short, so a quick tap still
            // shows the pressed look. Hide then takes the transparent node out of drawing.
            pressedNode->setOpacity(255);
            replaceAction(pressedNode, 0,
                          eng::Sequence::create(eng::EaseSineInOut::create(eng::FadeTo::create(b.duration, 0)),
                                                eng::Hide::create()));
        }
        break;
    }
    case PressBehaviour::NONE: break;
    }

    // Reached for NONE too, so hover callbacks work without a visual effect. After a change,
    // _inside is true exactly when the button went down.
    const Callback& hover = _inside ? _onHover : _onUnhover;
    if (hover) {
        Callback copy = hover;
        copy();
    }
}

} // namespace kel
