/*
 * Animates node properties over time. The pattern is shared: init() stores the goal,
 * startWithTarget() reads the node's current value, and update(t) writes a value computed from
 * that start, not from the previous frame, so rounding errors do not build up and eases may move t
 * backwards. The base startWithTarget() is called first, and the target must not be null because
 * the node is read right after it. Starting an action again reads a new start value.
 */
#include "engine/action/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace eng {

namespace {
// fmod leaves a difference between -360 and 360, and the two tests fold it into -180..180. From
// 350 to 10 the difference is -340, which becomes +20. A half turn keeps its sign.
float shortestTurn(float from, float to) {
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    if (delta < -180.0f) delta += 360.0f;
    return delta;
}
} // namespace

// --- Move ---------------------------------------------------------------------------

MoveTo* MoveTo::create(float duration, const Vec2& position) { return createAutoreleased<MoveTo>(duration, position); }

bool MoveTo::init(float duration, const Vec2& position) {
    _end = position;
    return initWithDuration(duration);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
    // Computed at start, not in init(), because the distance depends on where the node is by then.
    _delta = _end - _start;
}

void MoveTo::update(float t) {
    if (!_target) return;
    // Exactly 1 lands on the end; an overshooting ease passes values above 1.
    _target->setPosition(t == 1.0f ? _start + _delta : _start + _delta * t);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) { return createAutoreleased<MoveBy>(duration, delta); }

bool MoveBy::init(float duration, const Vec2& delta) {
    // The offset is fixed here and start only records the position, so a delta of 5 repeated three
    // times moves the node by 15.
    _delta = delta;
    return initWithDuration(duration);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

// --- Scale --------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) { return createAutoreleased<ScaleTo>(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createAutoreleased<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    _endX = scaleX;
    _endY = scaleY;
    return initWithDuration(duration);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}

void ScaleTo::update(float t) {
    if (!_target) return;
    // The last step lands exactly on the end scale; an ease that overshoots
    // (back-out) passes values above 1 on the way, which scale past it.
    if (t == 1.0f) _target->setScale(_startX + _deltaX, _startY + _deltaY);
    else _target->setScale(_startX + _deltaX * t, _startY + _deltaY * t);
}

ScaleBy* ScaleBy::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    return createAutoreleased<ScaleBy>(duration, scaleX, scaleY);
}

// Starts from ActionInterval directly, because _endX and _endY hold factors here, not target
// scales. A start of 2 with factor 1.5 gives a delta of 1, so the scale ends at 3.
void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _startX * _endX - _startX;
    _deltaY = _startY * _endY - _startY;
}

// --- Rotate -------------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    // The false flag limits the action to z; x and y of the vector are not used.
    return createAutoreleased<RotateTo>(duration, Vec3(0, 0, degrees), false);
}

RotateTo* RotateTo::create(float duration, const Vec3& degrees) {
    return createAutoreleased<RotateTo>(duration, degrees, true);
}

bool RotateTo::init(float duration, const Vec3& degrees, bool is3D) {
    _end = degrees;
    _is3D = is3D;
    return initWithDuration(duration);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation3D();
    // The flat form keeps zero deltas for x and y. Going from 350 to 10 runs up towards 370, and
    // the last step then writes 10, the same direction.
    _delta = Vec3(_is3D ? shortestTurn(_start.x, _end.x) : 0, _is3D ? shortestTurn(_start.y, _end.y) : 0,
                  shortestTurn(_start.z, _end.z));
}

void RotateTo::update(float t) {
    if (!_target) return;
    // The last step lands on the exact angle asked for.
    const Vec3 value = t == 1.0f ? (_is3D ? _end : Vec3(_start.x, _start.y, _end.z)) : _start + _delta * t;
    // The flat form writes only the single angle, through setRotation().
    if (_is3D) _target->setRotation3D(value);
    else _target->setRotation(value.z);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    return createAutoreleased<RotateBy>(duration, Vec3(0, 0, degrees), false);
}

RotateBy* RotateBy::create(float duration, const Vec3& degrees) {
    return createAutoreleased<RotateBy>(duration, degrees, true);
}

bool RotateBy::init(float duration, const Vec3& degrees, bool is3D) {
    // The angle is taken as given, without the shortest-turn rule, so 720 makes two full turns.
    _delta = degrees;
    _is3D = is3D;
    return initWithDuration(duration);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation3D();
}

void RotateBy::update(float t) {
    if (!_target) return;
    const Vec3 value = _start + _delta * t;
    if (_is3D) _target->setRotation3D(value);
    else _target->setRotation(value.z);
}

// --- Fade and tint -------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, std::uint8_t opacity) { return createAutoreleased<FadeTo>(duration, opacity); }

bool FadeTo::init(float duration, std::uint8_t opacity) {
    _end = opacity;
    return initWithDuration(duration);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!_target) return;
    // Worked out in float because the difference may be negative. From 255 to 0 at t = 0.5 the
    // value is 127.5, which is rounded to 128.
    const float value = static_cast<float>(_start) + (static_cast<float>(_end) - static_cast<float>(_start)) * t;
    // An overshooting ease may leave 0..255: clamp rather than wrap.
    _target->setOpacity(t == 1.0f ? _end : static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
}

// Fades from the opacity the node has at start, not from 0, so a node already at 255 shows no
// change. The result is autoreleased: a caller that keeps it must retain it.
FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn();
    action->init(duration, 255);
    action->autorelease();
    return action;
}

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut();
    action->init(duration, 0);
    action->autorelease();
    return action;
}

TintTo* TintTo::create(float duration, const Color3B& color) { return createAutoreleased<TintTo>(duration, color); }

bool TintTo::init(float duration, const Color3B& color) {
    _end = color;
    return initWithDuration(duration);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getColor();
}

void TintTo::update(float t) {
    if (!_target) return;
    // Mixes one channel, rounded and kept within a byte: from 200 to 100 at t = 0.25 gives 175,
    // and an overshoot past 255 stays at 255.
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(
            std::clamp(std::lround(static_cast<float>(a) + (static_cast<float>(b) - a) * t), 0L, 255L));
    };
    _target->setColor(t == 1.0f ? _end : Color3B{mix(_start.r, _end.r), mix(_start.g, _end.g), mix(_start.b, _end.b)});
}

// --- Bezier -------------------------------------------------------------------------

BezierBy* BezierBy::create(float duration, const BezierConfig& config) {
    return createAutoreleased<BezierBy>(duration, config);
}

bool BezierBy::init(float duration, const BezierConfig& config) {
    // The points are offsets from the start position; BezierTo replaces them on each start.
    _config = config;
    return initWithDuration(duration);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void BezierBy::update(float t) {
    if (!_target) return;
    // A cubic Bezier curve whose first point is the origin, so its u * u * u term drops out. At t
    // = 0.5 the weights are 0.375, 0.375 and 0.125.
    const float u = 1.0f - t;
    const Vec2 point = _config.controlPoint1 * (3 * t * u * u) + _config.controlPoint2 * (3 * t * t * u) +
                       _config.endPosition * (t * t * t);
    _target->setPosition(t == 1.0f ? _start + _config.endPosition : _start + point);
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
    auto* action = new BezierTo();
    action->init(duration, config);
    // Keeps the points as given, since _config is overwritten on each start. Without this copy a
    // second run would subtract the start position twice.
    action->_absolute = config;
    action->autorelease();
    return action;
}

void BezierTo::startWithTarget(Node* target) {
    // Must come first: it records _start, which the lines below subtract.
    BezierBy::startWithTarget(target);
    _config.controlPoint1 = _absolute.controlPoint1 - _start;
    _config.controlPoint2 = _absolute.controlPoint2 - _start;
    _config.endPosition = _absolute.endPosition - _start;
}

// --- Tween --------------------------------------------------------------------------

ActionTween* ActionTween::create(float duration, const std::string& key, float from, float to) {
    return createAutoreleased<ActionTween>(duration, key, from, to);
}

bool ActionTween::init(float duration, const std::string& key, float from, float to) {
    _key = key;
    _from = from;
    _to = to;
    return initWithDuration(duration);
}

void ActionTween::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Null when the target does not implement ActionTweenDelegate; the action then runs its full
    // time without effect.
    _delegate = dynamic_cast<ActionTweenDelegate*>(target);
}

void ActionTween::update(float t) {
    // Action::stop() clears only _target, so _delegate alone does not show that the action is
    // still running.
    if (!_target || !_delegate) return;
    // From 0 to 10 at t = 0.25 the delegate receives 2.5; at exactly 1 it receives _to itself,
    // free of rounding.
    _delegate->updateTweenAction(t == 1.0f ? _to : _from + (_to - _from) * t, _key);
}

} // namespace eng
