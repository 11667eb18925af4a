#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <chipmunk/chipmunk.h>

#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"

namespace eng {

namespace {

// Arbiter user data of a contact the listeners hear about, set at begin so
// the later phases of that contact are reported exactly when its begin was;
// a post-solve refusal turns it into the refused mark, which keeps the pair
// apart until it separates.
char REPORTED_MARK;
char REFUSED_MARK;

PhysicsWorld* worldOf(cpDataPointer data) { return static_cast<PhysicsWorld*>(data); }

// A new space. A physics library built with its debug checks greets the
// terminal when its first space is made; standard output is pointed at
// /dev/null for that moment, so that the game's terminal holds only the
// game's own lines. Main thread.
cpSpace* newQuietSpace() {
    static bool greeted = false;
    if (greeted) return cpSpaceNew();
    greeted = true;
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool quiet = saved >= 0 && null >= 0 && dup2(null, STDOUT_FILENO) >= 0;
    if (null >= 0) close(null);
    cpSpace* space = cpSpaceNew();
    std::fflush(stdout);
    if (quiet) dup2(saved, STDOUT_FILENO);
    if (saved >= 0) close(saved);
    return space;
}

} // namespace

// Chipmunk's collision callbacks: each hands its phase of the contact to the
// world in the handler's user data.
struct PhysicsWorldCallbacks {
    static cpBool begin(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
        return worldOf(data)->_onContact(arbiter, PhysicsContact::Phase::BEGIN);
    }
    static cpBool preSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
        return worldOf(data)->_onContact(arbiter, PhysicsContact::Phase::PRE_SOLVE);
    }
    static void postSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
        worldOf(data)->_onContact(arbiter, PhysicsContact::Phase::POST_SOLVE);
    }
    static void separate(cpArbiter* arbiter, cpSpace*, cpDataPointer data) {
        worldOf(data)->_onContact(arbiter, PhysicsContact::Phase::SEPARATE);
    }
};

PhysicsWorld::PhysicsWorld(Scene* scene) : _scene(scene) {
    _space = newQuietSpace();
    cpSpaceSetUserData(_space, this);
    cpSpaceSetGravity(_space, cpv(DEFAULT_GRAVITY.x, DEFAULT_GRAVITY.y));
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(_space);
    handler->beginFunc = PhysicsWorldCallbacks::begin;
    handler->preSolveFunc = PhysicsWorldCallbacks::preSolve;
    handler->postSolveFunc = PhysicsWorldCallbacks::postSolve;
    handler->separateFunc = PhysicsWorldCallbacks::separate;
    handler->userData = this;
}

PhysicsWorld::~PhysicsWorld() {
    assert(!_stepping && "PhysicsWorld: destroyed from inside its own step");
    _quiet = true;
    removeAllBodies();
    _pending.clear();
    _listeners.clear();
    cpSpaceFree(_space);
}

void PhysicsWorld::setGravity(const Vec2& gravity) { cpSpaceSetGravity(_space, cpv(gravity.x, gravity.y)); }

Vec2 PhysicsWorld::getGravity() const {
    const cpVect g = cpSpaceGetGravity(_space);
    return {static_cast<float>(g.x), static_cast<float>(g.y)};
}

void PhysicsWorld::setIterations(int iterations) { cpSpaceSetIterations(_space, std::max(iterations, 1)); }

// --- Stepping ----------------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
    assert(!_stepping && "PhysicsWorld::step: called from inside a contact callback");
    if (_stepping || !(dt > 0)) return;

    // Simulate; callbacks run in here and their structural changes wait.
    _stepping = true;
    cpSpaceStep(_space, dt);
    _stepping = false;

    // Then carry out what the callbacks asked for.
    _runPendingOps();

    // Last, the nodes follow their bodies. Retained copies: a node's own
    // setPosition may take bodies out of the world.
    _moving.clear();
    for (PhysicsBody* body : _bodies) {
        if (body->isDynamic() && body->getNode()) _moving.emplace_back(body);
    }
    for (auto& body : _moving) {
        if (body->getWorld() == this) body->_updateNode();
    }
    _moving.clear();
}

void PhysicsWorld::_runPendingOps() {
    while (!_pending.empty()) {
        std::vector<PendingOp> ops;
        ops.swap(_pending);
        for (PendingOp& op : ops) {
            PhysicsBody* body = op.body.get();
            switch (op.op) {
            case Op::ADD:
                if (body->getWorld() == this) _addToSpace(body);
                break;
            case Op::REMOVE:
                if (body->getWorld() != this) _removeFromSpace(body);
                break;
            case Op::REFRESH:
                if (body->getWorld() == this && body->_isInSpace()) _refreshInSpace(body);
                break;
            }
        }
    }
}

// --- Bodies ------------------------------------------------------------------------------

void PhysicsWorld::addBody(PhysicsBody* body) {
    assert(body && "PhysicsWorld::addBody: body is null");
    if (!body || body->getWorld() == this) return;
    if (PhysicsWorld* other = body->getWorld()) other->removeBody(body);
    body->retain();
    _bodies.push_back(body);
    body->_setWorld(this);
    if (_stepping) _pending.push_back({Op::ADD, RefPtr<PhysicsBody>(body)});
    else _addToSpace(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (!body || body->getWorld() != this) return;
    _bodies.erase(std::find(_bodies.begin(), _bodies.end(), body));
    body->_setWorld(nullptr);
    if (_stepping) _pending.push_back({Op::REMOVE, RefPtr<PhysicsBody>(body)});
    else _removeFromSpace(body);
    body->release();
}

void PhysicsWorld::removeAllBodies() {
    while (!_bodies.empty()) removeBody(_bodies.back());
}

void PhysicsWorld::_bodyChanged(PhysicsBody* body) {
    if (_stepping) _pending.push_back({Op::REFRESH, RefPtr<PhysicsBody>(body)});
    else _refreshInSpace(body);
}

void PhysicsWorld::_addToSpace(PhysicsBody* body) {
    if (body->_isInSpace()) return;
    cpBody* cp = body->_getCpBody();
    assert(!cpBodyGetSpace(cp) &&
           "PhysicsWorld: the body is still in another world's space; add it after that world's step");
    if (cpBodyGetSpace(cp)) return;
    body->_applyType();
    cpSpaceAddBody(_space, cp);
    for (const auto& shape : body->getShapes()) {
        for (cpShape* s : shape->_getCpShapes()) cpSpaceAddShape(_space, s);
    }
    body->_setInSpace(true);
}

void PhysicsWorld::_removeFromSpace(PhysicsBody* body) {
    if (!body->_isInSpace()) return;
    // Chipmunk reports separations of the removed shapes from inside the
    // removal; their owners may be half torn down, so nobody hears of them.
    const bool wasQuiet = _quiet;
    _quiet = true;
    for (const auto& shape : body->getShapes()) {
        for (cpShape* s : shape->_getCpShapes()) {
            if (cpShapeGetSpace(s) == _space) cpSpaceRemoveShape(_space, s);
        }
    }
    if (cpBodyGetSpace(body->_getCpBody()) == _space) cpSpaceRemoveBody(_space, body->_getCpBody());
    _quiet = wasQuiet;
    body->_setInSpace(false);
}

void PhysicsWorld::_refreshInSpace(PhysicsBody* body) {
    body->_applyType();
    for (const auto& shape : body->getShapes()) {
        for (cpShape* s : shape->_getCpShapes()) {
            if (!cpShapeGetSpace(s)) cpSpaceAddShape(_space, s);
        }
    }
    // Static shapes are indexed where they were put; a moved one must be told.
    if (!body->isDynamic()) cpSpaceReindexShapesForBody(_space, body->_getCpBody());
}

// --- Contacts ----------------------------------------------------------------------------

void PhysicsWorld::addContactListener(PhysicsContactListener* listener, int priority) {
    assert(listener && "PhysicsWorld::addContactListener: listener is null");
    if (!listener) return;
    removeContactListener(listener);
    _listeners.push_back({RefPtr<PhysicsContactListener>(listener), priority, _nextListenerOrder++});
    std::stable_sort(_listeners.begin(), _listeners.end(), [](const ListenerEntry& a, const ListenerEntry& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.order < b.order;
    });
}

void PhysicsWorld::removeContactListener(PhysicsContactListener* listener) {
    std::erase_if(_listeners, [listener](const ListenerEntry& e) { return e.listener.get() == listener; });
}

void PhysicsWorld::removeAllContactListeners() { _listeners.clear(); }

bool PhysicsWorld::_isLive(const PhysicsBody* body) const {
    return body && body->getWorld() == this && body->_isInSpace();
}

bool PhysicsWorld::_isReported(const PhysicsBody* a, const PhysicsBody* b) const {
    return (a->getCategoryBitmask() & b->getContactTestBitmask()) != 0 ||
           (b->getCategoryBitmask() & a->getContactTestBitmask()) != 0;
}

bool PhysicsWorld::_onContact(cpArbiter* arbiter, PhysicsContact::Phase phase) {
    if (_quiet) return true;
    cpShape* cpA = nullptr;
    cpShape* cpB = nullptr;
    cpArbiterGetShapes(arbiter, &cpA, &cpB);
    PhysicsShape* shapeA = PhysicsShape::_fromCpShape(cpA);
    PhysicsShape* shapeB = PhysicsShape::_fromCpShape(cpB);
    if (!shapeA || !shapeB) return true;
    PhysicsBody* bodyA = shapeA->getBody();
    PhysicsBody* bodyB = shapeB->getBody();

    // A body taken out during this step no longer touches anything.
    if (!_isLive(bodyA) || !_isLive(bodyB)) {
        if (phase == PhysicsContact::Phase::BEGIN) cpArbiterSetUserData(arbiter, nullptr);
        return phase != PhysicsContact::Phase::BEGIN && phase != PhysicsContact::Phase::PRE_SOLVE;
    }
    const void* mark = cpArbiterGetUserData(arbiter);
    if (phase == PhysicsContact::Phase::BEGIN) {
        const bool reported = _isReported(bodyA, bodyB);
        mark = reported ? &REPORTED_MARK : nullptr;
        cpArbiterSetUserData(arbiter, const_cast<void*>(mark));
        if (!reported) return true;
    } else if (mark != &REPORTED_MARK && mark != &REFUSED_MARK) {
        return true;
    }
    if (phase == PhysicsContact::Phase::PRE_SOLVE && mark == &REFUSED_MARK) return false;

    PhysicsContact contact(phase, shapeA, shapeB, arbiter);
    const bool proceed = _dispatch(contact);
    if (phase == PhysicsContact::Phase::SEPARATE) cpArbiterSetUserData(arbiter, nullptr);
    if (phase == PhysicsContact::Phase::POST_SOLVE && !proceed) cpArbiterSetUserData(arbiter, &REFUSED_MARK);
    return proceed;
}

bool PhysicsWorld::_dispatch(PhysicsContact& contact) {
    if (_listeners.empty()) return true;
    // Listeners may add or remove listeners (or bodies) while being called:
    // walk a snapshot, skipping the ones removed meanwhile. Contact callbacks
    // never nest (changes during a step wait, removals outside one are
    // quiet), so one scratch snapshot serves.
    assert(_snapshot.empty() && "PhysicsWorld: contact dispatch re-entered");
    _snapshot.assign(_listeners.begin(), _listeners.end());
    bool proceed = true;
    for (const ListenerEntry& entry : _snapshot) {
        const bool stillThere = std::any_of(_listeners.begin(), _listeners.end(), [&](const ListenerEntry& e) {
            return e.listener.get() == entry.listener.get() && e.order == entry.order;
        });
        if (stillThere && !entry.listener->call(contact)) proceed = false;
    }
    _snapshot.clear();
    return proceed;
}

} // namespace eng
