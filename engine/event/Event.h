#pragma once
// Events: touches, keys and named custom events with a payload.

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {

// One finger on the screen, in design coordinates (origin lower left).
class Touch {
public:
    Touch() = default;
    Touch(int id, Vec2 location) : _id(id), _location(location), _previous(location), _start(location) {}

    int getId() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }

    // Moves the touch to a new location (the shell calls this).
    void moveTo(Vec2 location) {
        _previous = _location;
        _location = location;
    }

private:
    int _id = 0;
    Vec2 _location{0, 0}, _previous{0, 0}, _start{0, 0};
};

class Event {
public:
    enum class Type { TOUCH, KEYBOARD, CUSTOM };

    explicit Event(Type type) : _type(type) {}
    virtual ~Event() = default;

    Type getType() const { return _type; }
    // No further listener receives this event.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

private:
    Type _type;
    bool _stopped = false;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

    EventTouch(EventCode code, std::vector<Touch*> touches)
        : Event(Type::TOUCH), _code(code), _touches(std::move(touches)) {}
    EventCode getEventCode() const { return _code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

private:
    EventCode _code;
    std::vector<Touch*> _touches;
};

enum class KeyCode {
    NONE,
    BACK, // the phone's back key; Escape and Backspace on a desktop
    MENU,
    SPACE,
    ENTER,
    UP,
    DOWN,
    LEFT,
    RIGHT,
    OTHER,
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode key, bool pressed) : Event(Type::KEYBOARD), _key(key), _pressed(pressed) {}
    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

// A named event with an untyped payload that the sender owns.
class EventCustom : public Event {
public:
    explicit EventCustom(std::string name, void* userData = nullptr)
        : Event(Type::CUSTOM), _name(std::move(name)), _userData(userData) {}
    const std::string& getEventName() const { return _name; }
    void* getUserData() const { return _userData; }
    void setUserData(void* data) { _userData = data; }

private:
    std::string _name;
    void* _userData;
};

} // namespace eng
