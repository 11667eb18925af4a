/*
 * Offers the easing curves as plain functions and ActionEase as the wrapper that applies one to an
 * interval action. The small structs made by the macros only choose a curve and forward to
 * ActionEase::create(), so a new curve needs its function and one macro line.
 */
#pragma once
// Easing: wrappers that run an interval action along an easing curve, and the
// curves themselves. Every curve maps 0 to 0 and 1 to 1 exactly.

#include "engine/action/Action.h"

namespace eng {

namespace easing {
// In curves start slowly, Out curves end slowly, and InOut curves do both, with 0.5 at the
// midpoint.
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float cubicIn(float t);
float cubicOut(float t);
float cubicInOut(float t);
float quinticIn(float t);
float quinticOut(float t);
float quinticInOut(float t);
// The back curves leave 0..1 on the way, so the wrapped action must cope with such values in
// update().
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
// Power curves with a rate: t^rate, its mirror, and both halves joined.
float rateIn(float t, float rate);
// Uses the exponent 1 / rate, so rate must not be zero. A rate of 1 makes all three rate curves
// linear.
float rateOut(float t, float rate);
float rateInOut(float t, float rate);
} // namespace easing

// Runs the inner action along a curve.
class ActionEase : public ActionInterval {
public:
    using Curve = float (*)(float);
    using RateCurve = float (*)(float, float);

    static ActionEase* create(ActionInterval* action, Curve curve);
    static ActionEase* create(ActionInterval* action, RateCurve curve, float rate);

    // One of curve and rateCurve must be set, as update() calls rateCurve without a test when
    // curve is null. If both are set, curve wins. A null action makes this return false.
    bool init(ActionInterval* action, Curve curve, RateCurve rateCurve, float rate);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    // The wrapper keeps its own reference; a caller that needs the action for longer must retain
    // it.
    ActionInterval* getInnerAction() const { return _inner; }

protected:
    ~ActionEase() override;

    // Retained in init() and released in the destructor.
    ActionInterval* _inner = nullptr;
    Curve _curve = nullptr;
    RateCurve _rateCurve = nullptr;
    // Read only together with _rateCurve.
    float _rate = 1;
};

// Named wrappers, one per curve: `EaseSineOut::create(action)`.
#define ENG_DECLARE_EASE(Name, curve)                                                                                  \
    struct Name {                                                                                                      \
        static ActionEase* create(ActionInterval* action) { return ActionEase::create(action, curve); }                \
    };
// These structs are never instantiated by create(): the object returned is a plain ActionEase.
ENG_DECLARE_EASE(EaseSineIn, easing::sineIn)
ENG_DECLARE_EASE(EaseSineOut, easing::sineOut)
ENG_DECLARE_EASE(EaseSineInOut, easing::sineInOut)
ENG_DECLARE_EASE(EaseCubicIn, easing::cubicIn)
ENG_DECLARE_EASE(EaseCubicOut, easing::cubicOut)
ENG_DECLARE_EASE(EaseCubicInOut, easing::cubicInOut)
ENG_DECLARE_EASE(EaseQuinticIn, easing::quinticIn)
ENG_DECLARE_EASE(EaseQuinticOut, easing::quinticOut)
ENG_DECLARE_EASE(EaseQuinticInOut, easing::quinticInOut)
ENG_DECLARE_EASE(EaseBackIn, easing::backIn)
ENG_DECLARE_EASE(EaseBackOut, easing::backOut)
ENG_DECLARE_EASE(EaseBackInOut, easing::backInOut)
ENG_DECLARE_EASE(EaseBounceIn, easing::bounceIn)
ENG_DECLARE_EASE(EaseBounceOut, easing::bounceOut)
ENG_DECLARE_EASE(EaseBounceInOut, easing::bounceInOut)
#undef ENG_DECLARE_EASE

#define ENG_DECLARE_RATE_EASE(Name, curve)                                                                             \
    struct Name {                                                                                                      \
        static ActionEase* create(ActionInterval* action, float rate) {                                                \
            return ActionEase::create(action, curve, rate);                                                            \
        }                                                                                                              \
    };
ENG_DECLARE_RATE_EASE(EaseIn, easing::rateIn)
ENG_DECLARE_RATE_EASE(EaseOut, easing::rateOut)
ENG_DECLARE_RATE_EASE(EaseInOut, easing::rateInOut)
#undef ENG_DECLARE_RATE_EASE

} // namespace eng
