/*
 * Keeps the engine's settings, the Chipmunk body and the scene node in step. Settings are stored
 * in fields and then pushed to Chipmunk, so filter, sensor flag, mass and moment can be applied
 * again whenever a shape is added. Position flows both ways: a moved node writes the Chipmunk body
 * and a moved body writes the node, with one flag stopping the two from calling each other in a
 * circle. While the body is in a space, changes the space must know about go through the world's
 * _bodyChanged.
 */
#include "engine/physics/PhysicsBody.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include <chipmunk/chipmunk.h>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace eng {

namespace {

cpVect toCp(const Vec2& v) { return cpv(v.x, v.y); }
Vec2 fromCp(cpVect v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// Chipmunk counts angles in radians counter-clockwise, the engine in degrees clockwise, so each
// conversion also flips the sign: setRotation(90) stores about -1.571.
constexpr double DEGREES_PER_RADIAN = 180.0 / M_PI;

} // namespace

// --- Creation ---------------------------------------------------------------------------

PhysicsBody* PhysicsBody::create() { return createAutoreleased<PhysicsBody>(); }

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset) {
    PhysicsBody* body = create();
    if (body) body->addShape(PhysicsShape::createCircle(radius, material, offset));
    return body;
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset) {
    PhysicsBody* body = create();
    if (body) body->addShape(PhysicsShape::createBox(size, material, offset));
    return body;
}

PhysicsBody* PhysicsBody::createEdgeChain(const std::vector<Vec2>& points, const PhysicsMaterial& material,
                                          float thickness) {
    PhysicsBody* body = create();
    if (body) {
        body->setDynamic(false);
        body->addShape(PhysicsShape::createEdgeChain(points, material, thickness));
    }
    return body;
}

bool PhysicsBody::init() {
    _cpBody = cpBodyNew(_mass, _moment);
    cpBodySetUserData(_cpBody, this);
    return true;
}

PhysicsBody::~PhysicsBody() {
    assert(!_world && "PhysicsBody: destroyed while in a world (the world retains its bodies)");
    // Shapes can outlive the body when someone else retains them, so their Chipmunk parts, which
    // point at _cpBody, are freed before it and their link back to this body is cleared.
    for (auto& shape : _shapes) shape->_destroyCpShapes();
    _shapes.clear();
    if (_cpBody) {
        cpBodySetUserData(_cpBody, nullptr);
        cpBodyFree(_cpBody);
    }
}

// --- Shapes ---------------------------------------------------------------------------

PhysicsShape* PhysicsBody::addShape(PhysicsShape* shape) {
    assert(shape && !shape->getBody() && "PhysicsBody::addShape: the shape is null or belongs to another body");
    if (!shape || shape->getBody()) return nullptr;
    shape->_build(this, _cpBody);
    _shapes.emplace_back(shape);
    // Filter and sensor settings live on the Chipmunk shapes, so a new shape starts without them;
    // settings made before it was added take effect here.
    _applyFilter();
    _applySensor();
    _updateMassAndMoment();
    if (_world && _inSpace) _world->_bodyChanged(this); // puts the new shapes into the space
    return shape;
}

// --- Type, mass and moment --------------------------------------------------------------

void PhysicsBody::setDynamic(bool dynamic) {
    if (_dynamic == dynamic) return;
    _dynamic = dynamic;
    // In a space the switch is left to the world, since it may have to wait for the end of a step.
    if (_world && _inSpace) _world->_bodyChanged(this);
    else _applyType();
}

void PhysicsBody::setRotationEnabled(bool enabled) {
    _rotationEnabled = enabled;
    // An infinite moment keeps whatever spin the body already has, so the spin is stopped first.
    if (!enabled) cpBodySetAngularVelocity(_cpBody, 0);
    _updateMassAndMoment();
}

void PhysicsBody::setMass(float mass) {
    assert(mass > 0 && "PhysicsBody::setMass: the mass must be positive");
    // With asserts compiled out, zero or less stores -1, which returns to the mass derived from
    // the shapes.
    _explicitMass = mass > 0 ? mass : -1;
    _updateMassAndMoment();
}

void PhysicsBody::setMoment(float moment) {
    assert(moment > 0 && "PhysicsBody::setMoment: the moment must be positive");
    _explicitMoment = moment > 0 ? moment : -1;
    _updateMassAndMoment();
}

void PhysicsBody::_applyType() {
    const cpBodyType type = _dynamic ? CP_BODY_TYPE_DYNAMIC : CP_BODY_TYPE_STATIC;
    if (cpBodyGetType(_cpBody) != type) cpBodySetType(_cpBody, type);
    // Chipmunk recalculates mass and moment when a body becomes dynamic, so the engine's values
    // are written again after the switch.
    _updateMassAndMoment();
}

void PhysicsBody::_updateMassAndMoment() {
    // Shares of the mass: by the shapes' own masses; when they have none (a
    // density of 0), by area; with no area either, equal shares.
    float shapeMass = 0, area = 0;
    for (const auto& shape : _shapes) {
        shapeMass += shape->getMass();
        area += shape->getArea();
    }
    _mass = _explicitMass > 0 ? _explicitMass : (shapeMass > 0 ? shapeMass : 1.0f);

    float moment = 0;
    for (const auto& shape : _shapes) {
        float share = 1.0f / static_cast<float>(_shapes.size());
        // Example: shapes of mass 3 and 1 under setMass(8) have shares 0.75 and 0.25, so their
        // moments are computed for 6 and 2.
        if (shapeMass > 0) share = shape->getMass() / shapeMass;
        else if (area > 0) share = shape->getArea() / area;
        moment += shape->getMomentForMass(_mass * share);
    }
    if (!(moment > 0)) moment = _mass; // a point mass one unit from the origin
    _moment = _explicitMoment > 0 ? _explicitMoment : moment;

    // Chipmunk accepts a mass and moment only for dynamic bodies. The fields are already up to
    // date, so _applyType can push them when the body turns dynamic.
    if (cpBodyGetType(_cpBody) != CP_BODY_TYPE_DYNAMIC) return;
    cpBodySetMass(_cpBody, _mass);
    cpBodySetMoment(_cpBody, _rotationEnabled ? _moment : INFINITY);
}

// --- Motion -----------------------------------------------------------------------------

Vec2 PhysicsBody::getVelocity() const { return fromCp(cpBodyGetVelocity(_cpBody)); }

void PhysicsBody::setVelocity(const Vec2& velocity) { cpBodySetVelocity(_cpBody, toCp(velocity)); }

float PhysicsBody::getAngularVelocity() const {
    return static_cast<float>(-cpBodyGetAngularVelocity(_cpBody) * DEGREES_PER_RADIAN);
}

void PhysicsBody::setAngularVelocity(float degreesPerSecond) {
    // Without this a spin set on a body with an infinite moment would never be slowed by contacts.
    if (!_rotationEnabled) return;
    cpBodySetAngularVelocity(_cpBody, -degreesPerSecond / DEGREES_PER_RADIAN);
}

void PhysicsBody::applyImpulse(const Vec2& impulse, const Vec2& offset) {
    if (!_dynamic) return;
    // The offset is added without turning it, so (10, 0) means ten units to the right in world
    // space at any body rotation.
    const cpVect at = cpvadd(cpBodyGetPosition(_cpBody), toCp(offset));
    cpBodyApplyImpulseAtWorldPoint(_cpBody, toCp(impulse), at);
}

Vec2 PhysicsBody::getPosition() const { return fromCp(cpBodyGetPosition(_cpBody)); }

void PhysicsBody::setPosition(const Vec2& worldPosition) {
    cpBodySetPosition(_cpBody, toCp(worldPosition));
    // Chipmunk does not refresh static shapes in its spatial index during a step, so the world has
    // to be told that they moved.
    if (!_dynamic && _world && _inSpace) _world->_bodyChanged(this);
    _updateNode();
}

float PhysicsBody::getRotation() const { return static_cast<float>(-cpBodyGetAngle(_cpBody) * DEGREES_PER_RADIAN); }

void PhysicsBody::setRotation(float degrees) {
    cpBodySetAngle(_cpBody, -degrees / DEGREES_PER_RADIAN);
    if (!_dynamic && _world && _inSpace) _world->_bodyChanged(this);
    _updateNode();
}

// --- Filters ----------------------------------------------------------------------------

void PhysicsBody::setGroup(int group) {
    _group = group;
    _applyFilter();
}

void PhysicsBody::setCategoryBitmask(std::uint32_t bitmask) {
    _categoryBitmask = bitmask;
    _applyFilter();
}

void PhysicsBody::setCollisionBitmask(std::uint32_t bitmask) {
    _collisionBitmask = bitmask;
    _applyFilter();
}

void PhysicsBody::setSensor(bool sensor) {
    _sensor = sensor;
    _applySensor();
}

void PhysicsBody::_applyFilter() {
    // Chipmunk's filter is the same rule: shapes of one non-zero group never
    // collide, and categories must meet the other side's mask both ways.
    const cpGroup group = _group == 0 ? CP_NO_GROUP : static_cast<cpGroup>(static_cast<std::intptr_t>(_group));
    const cpShapeFilter filter = cpShapeFilterNew(group, _categoryBitmask, _collisionBitmask);
    for (const auto& shape : _shapes) {
        for (cpShape* cp : shape->_getCpShapes()) cpShapeSetFilter(cp, filter);
    }
}

void PhysicsBody::_applySensor() {
    for (const auto& shape : _shapes) {
        for (cpShape* cp : shape->_getCpShapes()) cpShapeSetSensor(cp, _sensor);
    }
}

// --- World and node ---------------------------------------------------------------------

void PhysicsBody::removeFromWorld() {
    if (_world) _world->removeBody(this);
}

void PhysicsBody::_attachToNode(Node* node) {
    _node = node;
    _onNodeTransformChanged();
    if (node->isRunning()) _onNodeEnter();
}

void PhysicsBody::_detachFromNode() {
    removeFromWorld();
    _node = nullptr;
}

void PhysicsBody::_onNodeEnter() {
    if (!_node) return;
    Scene* scene = _node->getScene();
    PhysicsWorld* world = scene ? scene->getPhysicsWorld() : nullptr;
    // Synchronised before joining, so the body enters the space at the node's current place and
    // not at an older one.
    _onNodeTransformChanged();
    if (world) world->addBody(this);
}

void PhysicsBody::_onNodeExit() { removeFromWorld(); }

Vec2 PhysicsBody::_nodeWorldPosition() const {
    const Node* parent = _node->getParent();
    return parent ? parent->convertToWorldSpace(_node->getPosition()) : _node->getPosition();
}

float PhysicsBody::_nodeWorldRotation() const {
    float degrees = 0;
    // Rotations simply add up along the parent chain: a node at 15 degrees under a parent at 30
    // gives 45.
    for (const Node* n = _node; n; n = n->getParent()) degrees += n->getRotation();
    return degrees;
}

void PhysicsBody::_onNodeTransformChanged() {
    // _updateNode sets the position before the rotation; a call arriving between the two would
    // write the node's old rotation back into the body, so it is ignored while the flag is set.
    if (!_node || _updatingNode) return;
    cpBodySetPosition(_cpBody, toCp(_nodeWorldPosition()));
    cpBodySetAngle(_cpBody, -_nodeWorldRotation() / DEGREES_PER_RADIAN);
    if (!_dynamic && _world && _inSpace) _world->_bodyChanged(this);
}

void PhysicsBody::_updateNode() {
    if (!_node || _updatingNode) return;
    _updatingNode = true;
    const Node* parent = _node->getParent();
    const Vec2 position = getPosition();
    float parentRotation = 0;
    for (const Node* n = parent; n; n = n->getParent()) parentRotation += n->getRotation();
    _node->setPosition(parent ? parent->convertToNodeSpace(position) : position);
    // The inverse of _nodeWorldRotation: a body at 45 degrees under parents adding up to 30 leaves
    // 15 for the node.
    _node->setRotation(getRotation() - parentRotation);
    _updatingNode = false;
}

} // namespace eng
