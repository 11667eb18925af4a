#pragma once
// Picks an integer on an evenly stepped range by dragging a handle along a
// track (the frames "slider" and "button_slider").
//
// The handle is a button (priority 2) whose press starts a drag and whose
// release ends it; the slider's own listener (fixed priority 1, not
// swallowing) claims every touch and, while dragging, turns the finger's x
// into the nearest step. Each change of value by dragging calls the change
// callback and plays "button_alt" once. The range needs a positive step and
// at least two positions. Main thread only.

#include <cstdint>
#include <functional>

#include "engine/scene/Node.h"

namespace eng {
class Event;
class EventListenerTouchOneByOne;
class Sprite;
class Touch;
} // namespace eng

namespace kel {
class Button;
}

class Slider : public eng::Node {
public:
    static Slider* create(std::int32_t minimum, std::int32_t maximum, std::int32_t step);
    bool init(std::int32_t minimum, std::int32_t maximum, std::int32_t step);

    // Stores the value (which may lie between steps: the handle then shows the
    // lower step), places the handle and calls the change callback with it.
    void setValue(std::int32_t value);
    std::int32_t getValue() const { return _value; }
    void setOnChangeValueCallback(const std::function<void(int)>& fn) { _onChange = fn; }

    kel::Button* getHandle() const { return _handle; }
    // The ends of the handle's travel (x in node space): the minimum and the
    // maximum of the range.
    float getLeftX() const { return _leftX; }
    float getRightX() const { return _rightX; }
    bool isDragging() const { return _dragging; }

    void onEnter() override;
    void onExit() override;

protected:
    ~Slider() override;

    std::int32_t _minimum = 0, _maximum = 0, _step = 1, _positions = 2;
    eng::Sprite* _track = nullptr;
    kel::Button* _handle = nullptr;
    bool _dragging = false;
    float _leftX = 0, _rightX = 0;
    std::int32_t _value = 0;
    std::function<void(int)> _onChange;
    eng::EventListenerTouchOneByOne* _touchListener = nullptr; // retained while in a running scene

private:
    // The value of the step nearest to x (node space), clamped to the range.
    std::int32_t _convertTouchToValue(float x) const;
    void _placeHandle();
    bool _onTouchBegan(eng::Touch* touch, eng::Event* event);
    void _onTouchMoved(eng::Touch* touch, eng::Event* event);
};
