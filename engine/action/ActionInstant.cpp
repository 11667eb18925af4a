/*
 * Applies one-time effects to the target in update(), ignoring t, so they work the same from
 * ActionInstant::step() and from a composite's update(1).
 */
#include "engine/action/ActionInstant.h"

#include "engine/scene/Node.h"

namespace eng {

Show* Show::create() { return createAutoreleased<Show>(); }
void Show::update(float) {
    if (_target) _target->setVisible(true);
}

Hide* Hide::create() { return createAutoreleased<Hide>(); }
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create() { return createAutoreleased<ToggleVisibility>(); }
void ToggleVisibility::update(float) {
    // Depends on the current state, so a second update() in one run would undo the first.
    if (_target) _target->setVisible(!_target->isVisible());
}

Place* Place::create(const Vec2& position) { return createAutoreleased<Place>(position); }
void Place::update(float) {
    if (_target) _target->setPosition(_position);
}

CallFunc* CallFunc::create(std::function<void()> function) { return createAutoreleased<CallFunc>(std::move(function)); }

void CallFunc::update(float) {
    if (!_function) return;
    // Keep this action alive through the call: the function may stop it.
    RefPtr<CallFunc> keep(this);
    // Calls a local copy, so replacing _function during the call does not touch the running
    // callable.
    auto function = _function;
    function();
}

RemoveSelf* RemoveSelf::create() { return createAutoreleased<RemoveSelf>(); }

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(true);
}

} // namespace eng
