#pragma once
// A contact between two shapes as the world's contact listeners see it, and
// the listener itself. When and how the callbacks run: PhysicsWorld.h.

#include <functional>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

typedef struct cpArbiter cpArbiter;

namespace eng {

class PhysicsBody;
class PhysicsShape;

// Valid only during the callback it is passed to.
class PhysicsContact {
public:
    enum class Phase { BEGIN = 0, PRE_SOLVE = 1, POST_SOLVE = 2, SEPARATE = 3 };

    PhysicsContact(Phase phase, PhysicsShape* shapeA, PhysicsShape* shapeB, cpArbiter* arbiter)
        : _phase(phase), _shapeA(shapeA), _shapeB(shapeB), _arbiter(arbiter) {}

    Phase getPhase() const { return _phase; }
    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    PhysicsBody* getBodyA() const;
    PhysicsBody* getBodyB() const;

    // The collision normal, pointing from A towards B (zero at separate).
    Vec2 getNormal() const;
    // Points where the shapes touch, in world space (none at separate).
    int getContactPointCount() const;
    Vec2 getContactPoint(int index) const;

private:
    Phase _phase;
    PhysicsShape* _shapeA;
    PhysicsShape* _shapeB;
    cpArbiter* _arbiter;
};

// Four optional callbacks; an empty one counts as returning true.
class PhysicsContactListener : public Ref {
public:
    using Callback = std::function<bool(PhysicsContact&)>;

    static PhysicsContactListener* create();
    bool init() { return true; }

    Callback onContactBegin;
    Callback onContactPreSolve;
    Callback onContactPostSolve;
    Callback onContactSeparate;

    // Runs the callback of the contact's phase.
    bool call(PhysicsContact& contact) const;
};

} // namespace eng
