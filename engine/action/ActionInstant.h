#pragma once
// Actions that happen at once: show, hide, call a function, remove the target.

#include <functional>

#include "engine/action/Action.h"

namespace eng {

class Show : public ActionInstant {
public:
    static Show* create();
    bool init() { return true; }
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    bool init() { return true; }
    void update(float t) override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    bool init() { return true; }
    void update(float t) override;
};

// Moves the target to a position.
class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    bool init(const Vec2& position) {
        _position = position;
        return true;
    }
    void update(float t) override;

private:
    Vec2 _position{0, 0};
};

// Calls a function. The function may stop or replace the running actions of
// its target, remove the target, or run new actions.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    bool init(std::function<void()> function) {
        _function = std::move(function);
        return true;
    }
    void update(float t) override;

private:
    std::function<void()> _function;
};

// Removes the target from its parent (with cleanup).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    bool init() { return true; }
    void update(float t) override;
};

} // namespace eng
