#include "ui/ScrollLayer.h"

#include <cmath>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/event/Event.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/TouchListening.h"

// The fling: a move by a distance that keeps the layer inside its limits at
// every step. The layer's own update clamps too, but it runs before the
// actions of a frame; without this a fling would be drawn past the limit.
class ScrollFling : public eng::MoveBy {
public:
    static ScrollFling* create(float duration, const eng::Vec2& delta) {
        return eng::createAutoreleased<ScrollFling>(duration, delta);
    }
    void update(float t) override {
        eng::MoveBy::update(t);
        if (auto* layer = dynamic_cast<ScrollLayer*>(_target)) layer->_clampToLimits();
    }
};

namespace {
constexpr float DRAG_THRESHOLD_UNITS = 1.2f; // finger travel before a drag starts
constexpr float IDLE_MOVE_UNITS = 0.1f;      // a smaller move counts as resting
constexpr float IDLE_RESET_SECONDS = 0.1f;   // resting this long forgets the drag's speed
constexpr float FLING_FACTOR = 0.15f;        // fling distance per unit of speed
constexpr float FLING_SECONDS = 0.45f;
} // namespace

ScrollLayer* ScrollLayer::create(std::int32_t touchPriority) {
    return eng::createAutoreleased<ScrollLayer>(touchPriority);
}

bool ScrollLayer::init(std::int32_t touchPriority) {
    if (!eng::Node::init()) return false;
    _touchPriority = touchPriority;
    _dragging = false;
    _touchStartY = _dragDistance = _dragTime = _idleTime = 0;
    _scrollableHeight = 0;
    _locked = false;
    _initialPosition = eng::Vec2(0, 0);
    scheduleUpdate();
    return true;
}

ScrollLayer::~ScrollLayer() { kel::stopListeningToTouches(_touchListener); }

void ScrollLayer::setInitialPosition(float x, float y) {
    _initialPosition = eng::Vec2(x, y);
    setPosition(x, y);
}

void ScrollLayer::scrollTo(float duration, float y) {
    if (duration == 0) {
        stopActionByTag(SCROLL_ACTION_TAG);
        setPositionY(y);
        return;
    }
    kel::replaceAction(this, SCROLL_ACTION_TAG,
                       eng::EaseCubicOut::create(eng::MoveTo::create(duration, eng::Vec2(getPositionX(), y))));
}

bool ScrollLayer::isScrolling() const { return _dragging || getActionByTag(SCROLL_ACTION_TAG) != nullptr; }

void ScrollLayer::onEnter() {
    eng::Node::onEnter();
    if (_touchListener) return;
    _touchListener = kel::listenToTouches(
        _touchPriority, false, [this](eng::Touch* t, eng::Event* e) { return _onTouchBegan(t, e); },
        [this](eng::Touch* t, eng::Event* e) { _onTouchMoved(t, e); },
        [this](eng::Touch* t, eng::Event* e) { _onTouchEnded(t, e); });
}

void ScrollLayer::onExit() {
    kel::stopListeningToTouches(_touchListener);
    _dragging = false;
    eng::Node::onExit();
}

bool ScrollLayer::_onTouchBegan(eng::Touch* touch, eng::Event*) {
    if (_locked || _scrollableHeight <= 0) return false;
    const eng::Size& size = getContentSize();
    if (size.width != 0 || size.height != 0) {
        // The layer hangs down from its position: its area spans the content
        // width centred on x and the content height below y (parent space).
        const eng::Vec2 p = getParent() ? getParent()->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
        const eng::Vec2& at = getPosition();
        if (p.x < at.x - size.width / 2 || p.x > at.x + size.width / 2 || p.y < at.y - size.height || p.y > at.y) {
            return false;
        }
    }
    _dragging = false;
    _touchStartY = touch->getLocation().y;
    return true;
}

void ScrollLayer::_onTouchMoved(eng::Touch* touch, eng::Event*) {
    const float unit = static_cast<float>(UI_UNIT);
    if (!_dragging && std::abs(touch->getLocation().y - _touchStartY) >= DRAG_THRESHOLD_UNITS * unit) {
        _dragging = true;
        _dragDistance = _dragTime = _idleTime = 0;
        // The finger takes over from a fling still running.
        stopActionByTag(SCROLL_ACTION_TAG);
        if (_startCallback) {
            auto callback = _startCallback;
            callback();
        }
    }
    if (!_dragging) return;
    const float dy = touch->getDelta().y;
    if (std::abs(dy) >= IDLE_MOVE_UNITS * unit) _idleTime = 0;
    if ((dy < 0 && _dragDistance > 0) || (dy > 0 && _dragDistance < 0)) {
        _dragDistance = 0;
        _dragTime = 0;
    }
    _dragDistance += dy;
    setPositionY(getPositionY() + dy);
}

void ScrollLayer::_onTouchEnded(eng::Touch*, eng::Event*) {
    if (_dragging) {
        const float velocity = _dragTime > 0 ? _dragDistance / _dragTime : 0;
        if (std::abs(velocity) > 0) {
            kel::replaceAction(
                this, SCROLL_ACTION_TAG,
                eng::EaseCubicOut::create(ScrollFling::create(FLING_SECONDS, eng::Vec2(0, FLING_FACTOR * velocity))));
        }
    }
    _dragging = false;
}

void ScrollLayer::update(float dt) {
    if (_dragging) {
        if (_idleTime >= IDLE_RESET_SECONDS) {
            _dragDistance = 0;
            _dragTime = 0;
        } else {
            _dragTime += dt;
        }
        _idleTime += dt;
    }
    _clampToLimits();
}

void ScrollLayer::_clampToLimits() {
    const float low = _initialPosition.y, high = _initialPosition.y + _scrollableHeight;
    const float y = getPositionY();
    if (y < low) setPositionY(low);
    else if (y > high) setPositionY(high);
}
