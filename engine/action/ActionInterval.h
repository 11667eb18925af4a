#pragma once
// Actions that change a property of their target over a duration.

#include <string>

#include "engine/action/Action.h"

namespace eng {

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _end{0, 0}, _start{0, 0}, _delta{0, 0};
};

class MoveBy : public MoveTo {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    bool init(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _endX = 1, _endY = 1, _startX = 1, _startY = 1, _deltaX = 0, _deltaY = 0;
};

// Multiplies the target's scale.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
};

// Rotates to an angle in degrees (clockwise) the short way round. The 3D form
// rotates each axis of the 3D rotation the same way.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    static RotateTo* create(float duration, const Vec3& degrees);
    bool init(float duration, const Vec3& degrees, bool is3D);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec3 _end{0, 0, 0}, _start{0, 0, 0}, _delta{0, 0, 0};
    bool _is3D = false;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    static RotateBy* create(float duration, const Vec3& degrees);
    bool init(float duration, const Vec3& degrees, bool is3D);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec3 _start{0, 0, 0}, _delta{0, 0, 0};
    bool _is3D = false;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, std::uint8_t opacity);
    bool init(float duration, std::uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    std::uint8_t _end = 255, _start = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, const Color3B& color);
    bool init(float duration, const Color3B& color);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Color3B _end, _start;
};

// A cubic Bézier path: from the start through two control points to the end.
struct BezierConfig {
    Vec2 controlPoint1{0, 0};
    Vec2 controlPoint2{0, 0};
    Vec2 endPosition{0, 0};
};

// Moves along a Bézier path whose points are relative to the start position.
class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierConfig& config);
    bool init(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    BezierConfig _config;
    Vec2 _start{0, 0};
};

// Moves along a Bézier path given in the parent's space.
class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;

private:
    BezierConfig _absolute;
};

// The interface of targets that a tween drives.
class ActionTweenDelegate {
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void updateTweenAction(float value, const std::string& key) = 0;
};

// Calls `updateTweenAction(value, key)` on its target (which must implement
// ActionTweenDelegate; other targets are left alone) with a value running from
// `from` to `to`.
class ActionTween : public ActionInterval {
public:
    static ActionTween* create(float duration, const std::string& key, float from, float to);
    bool init(float duration, const std::string& key, float from, float to);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    std::string _key;
    float _from = 0, _to = 0;
    ActionTweenDelegate* _delegate = nullptr;
};

} // namespace eng
