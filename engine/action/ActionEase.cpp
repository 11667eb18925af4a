/*
 * Reshapes the progress of an interval action. ActionEase keeps its own clock through
 * ActionInterval, sends t through a curve and passes the result straight to the inner action's
 * update(), so the inner action's step() is not used. The curves are pure functions without shared
 * state, and pinned() fixes their end points.
 */
#include "engine/action/ActionEase.h"

#include <cmath>
#include <numbers>

namespace eng {

namespace easing {

namespace {
constexpr float PI = std::numbers::pi_v<float>;
constexpr float BACK_OVERSHOOT = 1.70158f;

// Limits by t, not by value, so the back curves may still leave 0..1 in between. It also removes
// rounding errors at the ends and drops results computed for a t out of range.
float pinned(float t, float value) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return value;
}
} // namespace

float sineIn(float t) { return pinned(t, 1.0f - std::cos(t * PI * 0.5f)); }
float sineOut(float t) { return pinned(t, std::sin(t * PI * 0.5f)); }
float sineInOut(float t) { return pinned(t, -0.5f * (std::cos(PI * t) - 1.0f)); }

float cubicIn(float t) { return pinned(t, t * t * t); }
// u runs from -1 to 0, which turns the cubic round: t = 0.5 gives -0.125 + 1 = 0.875.
float cubicOut(float t) {
    const float u = t - 1.0f;
    return pinned(t, u * u * u + 1.0f);
}
// Both halves meet at t = 0.5, since 4 * 0.125 and 1 - 4 * 0.125 are both 0.5.
float cubicInOut(float t) {
    if (t < 0.5f) return pinned(t, 4.0f * t * t * t);
    const float u = t - 1.0f;
    return pinned(t, 4.0f * u * u * u + 1.0f);
}

float quinticIn(float t) { return pinned(t, t * t * t * t * t); }
float quinticOut(float t) {
    const float u = t - 1.0f;
    return pinned(t, u * u * u * u * u + 1.0f);
}
float quinticInOut(float t) {
    if (t < 0.5f) return pinned(t, 16.0f * t * t * t * t * t);
    const float u = t - 1.0f;
    return pinned(t, 16.0f * u * u * u * u * u + 1.0f);
}

// Negative until t is about 0.63, where (s + 1) * t equals s; t = 0.5 gives about -0.088.
float backIn(float t) {
    const float s = BACK_OVERSHOOT;
    return pinned(t, t * t * ((s + 1.0f) * t - s));
}
float backOut(float t) {
    const float s = BACK_OVERSHOOT;
    const float u = t - 1.0f;
    return pinned(t, u * u * ((s + 1.0f) * u + s) + 1.0f);
}
// u covers 0..2, one unit for each half; both halves give 0.5 in the middle.
float backInOut(float t) {
    const float s = BACK_OVERSHOOT * 1.525f;
    float u = t * 2.0f;
    if (u < 1.0f) return pinned(t, 0.5f * (u * u * ((s + 1.0f) * u - s)));
    u -= 2.0f;
    return pinned(t, 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f));
}

// Four parabolas that reach 1 where they join, because 7.5625 is 2.75 squared. The low points
// between them rise from 0.75 to 0.9375 and 0.984375.
float bounceOut(float t) {
    float value;
    if (t < 1.0f / 2.75f) {
        value = 7.5625f * t * t;
    } else if (t < 2.0f / 2.75f) {
        const float u = t - 1.5f / 2.75f;
        value = 7.5625f * u * u + 0.75f;
    } else if (t < 2.5f / 2.75f) {
        const float u = t - 2.25f / 2.75f;
        value = 7.5625f * u * u + 0.9375f;
    } else {
        const float u = t - 2.625f / 2.75f;
        value = 7.5625f * u * u + 0.984375f;
    }
    return pinned(t, value);
}
// The curve of bounceOut turned by half a turn: time and value are both reversed.
float bounceIn(float t) { return pinned(t, 1.0f - bounceOut(1.0f - t)); }
float bounceInOut(float t) {
    if (t < 0.5f) return pinned(t, 0.5f * (1.0f - bounceOut(1.0f - t * 2.0f)));
    return pinned(t, 0.5f * bounceOut(t * 2.0f - 1.0f) + 0.5f);
}

// With rate 2, t = 0.5 gives 0.25 here and about 0.71 in rateOut, its inverse function.
float rateIn(float t, float rate) { return pinned(t, std::pow(t, rate)); }
float rateOut(float t, float rate) { return pinned(t, std::pow(t, 1.0f / rate)); }
float rateInOut(float t, float rate) {
    const float u = t * 2.0f;
    if (u < 1.0f) return pinned(t, 0.5f * std::pow(u, rate));
    return pinned(t, 1.0f - 0.5f * std::pow(2.0f - u, rate));
}

} // namespace easing

ActionEase* ActionEase::create(ActionInterval* action, Curve curve) {
    return createAutoreleased<ActionEase>(action, curve, nullptr, 1.0f);
}

ActionEase* ActionEase::create(ActionInterval* action, RateCurve curve, float rate) {
    return createAutoreleased<ActionEase>(action, nullptr, curve, rate);
}

bool ActionEase::init(ActionInterval* action, Curve curve, RateCurve rateCurve, float rate) {
    if (!action) return false;
    _inner = action;
    _inner->retain();
    _curve = curve;
    _rateCurve = rateCurve;
    _rate = rate;
    // The duration is read once, here; changing the inner action's duration later does not reach
    // the wrapper.
    return initWithDuration(action->getDuration());
}

ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

// The curve's result is not clamped, so the inner update() may receive values below 0 or above 1.
void ActionEase::update(float t) { _inner->update(_curve ? _curve(t) : _rateCurve(t, _rate)); }

} // namespace eng
