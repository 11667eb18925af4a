#pragma once
// The physics world of a scene: a Chipmunk space with gravity, the bodies in
// it and the contact listeners.
//
// A scene made with Scene::createWithPhysics owns one world and nothing steps
// it on its own: the scene's owner calls step(dt), as often per frame as it
// likes. Bodies enter and leave with their nodes (PhysicsBody); addBody and
// removeBody serve bodies without nodes. Coordinates are world (scene) space
// in design units, y up.
//
// Contacts are between shapes: a circle rolling over an edge chain touches one
// segment after the other, and each of those contacts has its own begin and
// separate. For every reported contact (see the contact-test bitmask in
// PhysicsBody.h) each listener is called in priority order, and the contact
// goes ahead only if none returns false:
// - begin, when two shapes first touch: false ignores them until they separate;
// - pre-solve, every step before the solver: false ignores them for this step;
// - post-solve, every step after the solver: false ignores them from the next
//   step until they separate;
// - separate, when they stop touching (also after a begin that returned
//   false); its result has no effect.
// A body taken out of the world (or detached from its node) during a step gets
// no further callbacks, and its contacts end without a separate; the same holds
// for bodies removed outside a step.
//
// Structural changes from inside a callback — adding, removing or replacing a
// body (also by removing its node), changing its type, moving a static body —
// are carried out right after the step, in the order they were asked for.
// Main thread only.

#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/physics/PhysicsContact.h"

typedef struct cpSpace cpSpace;
typedef struct cpArbiter cpArbiter;

namespace eng {

class PhysicsBody;
class Scene;

class PhysicsWorld {
public:
    // Units per second squared.
    static constexpr Vec2 DEFAULT_GRAVITY{0.0f, -98.0f};

    // `scene` is the owner (not retained), or null for a world on its own.
    explicit PhysicsWorld(Scene* scene = nullptr);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Scene* getScene() const { return _scene; }

    void setGravity(const Vec2& gravity);
    Vec2 getGravity() const;
    // Solver iterations per step (default 10): more is stiffer and slower.
    void setIterations(int iterations);

    // Advances the simulation by dt seconds (nothing for dt <= 0), carries out
    // the changes asked for during the step, then moves the nodes of the
    // dynamic bodies to their bodies.
    void step(float dt);
    bool isStepping() const { return _stepping; }

    // Bodies in the world (retained), in the order they were added.
    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);
    void removeAllBodies();
    const std::vector<PhysicsBody*>& getBodies() const { return _bodies; }

    // Listeners are retained; lower priorities are called first, equal ones in
    // the order they were added. Adding or removing one inside a callback takes
    // effect with the next contact.
    void addContactListener(PhysicsContactListener* listener, int priority = 0);
    void removeContactListener(PhysicsContactListener* listener);
    void removeAllContactListeners();

private:
    // Bodies report their changes, and Chipmunk's collision callbacks
    // (PhysicsWorld.cpp) report contacts, through the private part below.
    friend class PhysicsBody;
    friend struct PhysicsWorldCallbacks;

    // Called by bodies whose type or static position changed.
    void _bodyChanged(PhysicsBody* body);
    bool _onContact(cpArbiter* arbiter, PhysicsContact::Phase phase);

    enum class Op { ADD, REMOVE, REFRESH };
    struct PendingOp {
        Op op;
        RefPtr<PhysicsBody> body;
    };
    struct ListenerEntry {
        RefPtr<PhysicsContactListener> listener;
        int priority;
        std::uint64_t order;
    };

    void _addToSpace(PhysicsBody* body);
    void _removeFromSpace(PhysicsBody* body);
    void _refreshInSpace(PhysicsBody* body);
    void _runPendingOps();
    bool _isLive(const PhysicsBody* body) const;
    bool _isReported(const PhysicsBody* a, const PhysicsBody* b) const;
    bool _dispatch(PhysicsContact& contact);

    Scene* _scene;
    cpSpace* _space = nullptr;
    std::vector<PhysicsBody*> _bodies; // retained
    std::vector<PendingOp> _pending;
    std::vector<RefPtr<PhysicsBody>> _moving; // scratch of step(), kept for its capacity
    std::vector<ListenerEntry> _listeners;
    std::vector<ListenerEntry> _snapshot; // scratch of _dispatch(), kept for its capacity
    std::uint64_t _nextListenerOrder = 0;
    bool _stepping = false;
    bool _quiet = false; // no callbacks (removals outside a step, teardown)
};

} // namespace eng
