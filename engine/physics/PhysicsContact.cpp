/*
 * Gives a contact listener read access to one Chipmunk collision and picks the callback that
 * belongs to its phase. Geometry is read from the arbiter on request, with no copy kept here.
 */
#include "engine/physics/PhysicsContact.h"

#include <chipmunk/chipmunk.h>

#include "engine/physics/PhysicsShape.h"

namespace eng {

PhysicsBody* PhysicsContact::getBodyA() const { return _shapeA ? _shapeA->getBody() : nullptr; }

PhysicsBody* PhysicsContact::getBodyB() const { return _shapeB ? _shapeB->getBody() : nullptr; }

Vec2 PhysicsContact::getNormal() const {
    if (!_arbiter || _phase == Phase::SEPARATE) return {0, 0};
    const cpVect n = cpArbiterGetNormal(_arbiter);
    return {static_cast<float>(n.x), static_cast<float>(n.y)};
}

int PhysicsContact::getContactPointCount() const {
    if (!_arbiter || _phase == Phase::SEPARATE) return 0;
    return cpArbiterGetCount(_arbiter);
}

Vec2 PhysicsContact::getContactPoint(int index) const {
    // A null arbiter or the separate phase gives a count of 0, so this one range test also
    // protects the arbiter read below.
    if (index < 0 || index >= getContactPointCount()) return {0, 0};
    const cpVect p = cpArbiterGetPointA(_arbiter, index);
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

PhysicsContactListener* PhysicsContactListener::create() { return createAutoreleased<PhysicsContactListener>(); }

bool PhysicsContactListener::call(PhysicsContact& contact) const {
    const Callback* callback = nullptr;
    switch (contact.getPhase()) {
    case PhysicsContact::Phase::BEGIN: callback = &onContactBegin; break;
    case PhysicsContact::Phase::PRE_SOLVE: callback = &onContactPreSolve; break;
    case PhysicsContact::Phase::POST_SOLVE: callback = &onContactPostSolve; break;
    case PhysicsContact::Phase::SEPARATE: callback = &onContactSeparate; break;
    }
    // An empty std::function would throw when called, so it is tested first and counts as true.
    return !callback || !*callback || (*callback)(contact);
}

} // namespace eng
