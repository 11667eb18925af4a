/*
 * Converts between three forms of a slider's state: the finger's x, a whole step index and the
 * integer value. A drag goes from x to the nearest index to a value, and the handle is then placed
 * from that value, so it jumps from step to step instead of following the finger. The handle
 * button's callbacks only switch the dragging flag; the touch listener, which lives between
 * onEnter and onExit, reads that flag to decide whether a move counts.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/Util.h"
#include "engine/event/Event.h"
#include "engine/sprite/Sprite.h"
#include "kel/Button.h"
#include "kel/TouchListening.h"
#include "kel/TweenNode.h"
#include "sound/SoundEngine.h"

Slider* Slider::create(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
    return eng::createAutoreleased<Slider>(minimum, maximum, step);
}

bool Slider::init(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
    assert(step > 0 && (maximum - minimum) / step >= 1 && "a slider needs a positive step and two positions");
    // Repeats the assert's test because NDEBUG builds drop the assert. The step is tested before
    // the division, so a zero step never divides.
    if (!eng::Node::init() || step <= 0 || (maximum - minimum) / step < 1) return false;
    _minimum = minimum;
    _maximum = maximum;
    _step = step;
    // Integer division drops a partial last step: 0 to 10 by 3 gives 4 positions (0, 3, 6, 9), and
    // the right end then stands for 9.
    _positions = (maximum - minimum) / step + 1;

    _track = eng::Sprite::createWithSpriteFrameName("slider");
    addChild(_track);

    kel::TweenNode* handleContent = kel::TweenNode::create();
    handleContent->setCascadeOpacityEnabled(true);
    eng::Sprite* handleSprite = eng::Sprite::createWithSpriteFrameName("button_slider");
    handleContent->addChild(handleSprite);
    handleContent->setContentSize(handleSprite->getContentSize());
    Util::bindWobbleAnimation(handleContent, 2, 0.975f);
    kel::Button::PressBehaviour behaviour;
    behaviour.type = kel::Button::PressBehaviour::SCALE;
    behaviour.duration = 0.1f;
    behaviour.scale = 0.975f;
    _handle = kel::Button::create(nullptr, handleContent, behaviour, 2);
    _handle->registerOnPress([this] { _dragging = true; });
    _handle->registerOnRelease([this](bool) { _dragging = false; });
    addChild(_handle);

    setCascadeOpacityEnabled(true);
    setContentSize(eng::Size(_track->getContentSize().width, _handle->getContentSize().height));
    _leftX = -0.45f * getContentSize().width;
    _rightX = 0.45f * getContentSize().width;
    // Has to follow the handle's creation and the travel ends, which placing the handle uses.
    setValue(minimum);
    return true;
}

Slider::~Slider() { kel::stopListeningToTouches(_touchListener); }

void Slider::setValue(std::int32_t value) {
    _value = value;
    _placeHandle();
    if (_onChange) {
        // Calls a copy, so the callback may replace _onChange without destroying the function that
        // is running.
        auto callback = _onChange;
        callback(value);
    }
}

std::int32_t Slider::_convertTouchToValue(float x) const {
    const float t = std::clamp((x - _leftX) / (_rightX - _leftX), 0.0f, 1.0f);
    // With 0 to 100 by 25 there are 5 positions; a finger at 0.6 of the travel gives 0.6 × 4 =
    // 2.4, rounded to 2, so the value is 50.
    const auto k = static_cast<std::int32_t>(std::lround(t * static_cast<float>(_positions - 1)));
    return _minimum + k * _step;
}

void Slider::_placeHandle() {
    const std::int32_t k = (_value - _minimum) / _step;
    // At least two positions, ensured by init, keep this divisor above zero.
    const float x = _leftX + static_cast<float>(k) / static_cast<float>(_positions - 1) * (_rightX - _leftX);
    _handle->setPosition(x, 0);
}

void Slider::onEnter() {
    eng::Node::onEnter();
    if (_touchListener) return;
    _touchListener = kel::listenToTouches(
        1, false, [this](eng::Touch* t, eng::Event* e) { return _onTouchBegan(t, e); },
        [this](eng::Touch* t, eng::Event* e) { _onTouchMoved(t, e); });
}

void Slider::onExit() {
    kel::stopListeningToTouches(_touchListener);
    eng::Node::onExit();
}

bool Slider::_onTouchBegan(eng::Touch*, eng::Event*) { return true; }

void Slider::_onTouchMoved(eng::Touch* touch, eng::Event*) {
    if (!_dragging) return;
    const std::int32_t value = _convertTouchToValue(convertToNodeSpace(touch->getLocation()).x);
    // Moves within the same step end here, so the callback and the sound come once per change and
    // not once per touch event.
    if (value == _value) return;
    _value = value;
    _placeHandle();
    if (_onChange) {
        auto callback = _onChange;
        callback(value);
    }
    SoundEngine::play("button_alt", false, 1.0f);
}
