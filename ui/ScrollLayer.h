#pragma once
// A node that the player drags vertically, with a fling after release and
// hard limits: its y stays between the initial y and initial y + the
// scrollable height (no rubber band).
//
// Touch: a one-by-one listener at the layer's fixed priority that does not
// swallow, so buttons inside or under the layer still get the same touches.
// The first 1.2 UI units of finger movement do not move the layer; when a
// drag starts the start callback runs, so that the owner can cancel pressed
// buttons. A layer with nothing to scroll (height ≤ 0) or locked ignores new
// touches. Distances are design units, times seconds. Main thread only.

#include <cstdint>
#include <functional>

#include "engine/scene/Node.h"

namespace eng {
class Event;
class EventListenerTouchOneByOne;
class Touch;
} // namespace eng

class ScrollLayer : public eng::Node {
public:
    static ScrollLayer* create(std::int32_t touchPriority);
    bool init(std::int32_t touchPriority);

    // Stores the position (its y is the lowest allowed) and moves there.
    void setInitialPosition(float x, float y);
    const eng::Vec2& getInitialPosition() const { return _initialPosition; }
    void setScrollableHeight(float height) { _scrollableHeight = height; }
    float getScrollableHeight() const { return _scrollableHeight; }

    // Scrolls to y: at once with duration 0 (stopping a fling), otherwise with
    // a cubic ease-out over duration seconds (action tag 0).
    void scrollTo(float duration, float y);
    // While dragging or while a fling or scroll animation runs.
    bool isScrolling() const;

    void lock() { _locked = true; }
    void unlock() { _locked = false; }
    bool isLocked() const { return _locked; }
    void setOnStartScrollCallback(const std::function<void()>& fn) { _startCallback = fn; }

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;

    static constexpr int SCROLL_ACTION_TAG = 0;

protected:
    ~ScrollLayer() override;

    std::int32_t _touchPriority = 1;
    bool _dragging = false;
    float _touchStartY = 0;
    float _dragDistance = 0;
    float _dragTime = 0;
    float _idleTime = 0;
    eng::Vec2 _initialPosition{0, 0};
    float _scrollableHeight = 0;
    std::function<void()> _startCallback;
    bool _locked = false;
    eng::EventListenerTouchOneByOne* _touchListener = nullptr; // retained while in a running scene

private:
    friend class ScrollFling;

    bool _onTouchBegan(eng::Touch* touch, eng::Event* event);
    void _onTouchMoved(eng::Touch* touch, eng::Event* event);
    void _onTouchEnded(eng::Touch* touch, eng::Event* event);
    // Keeps y between the initial y and initial y + the scrollable height.
    void _clampToLimits();
};
