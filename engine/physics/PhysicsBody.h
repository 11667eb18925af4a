#pragma once
// A rigid body of the physics world: shapes, static or dynamic, mass and
// moment, velocity, impulses, and the filters that decide which bodies touch
// and which contacts are reported.
//
// Ownership: a body is reference counted. A node retains the body attached to
// it (Node::setPhysicsBody); a world retains the bodies in it. While its node
// is in a running scene with a physics world, the body is in that world; after
// every step the world moves the node to the body, and moving or turning the
// node moves the body. Units: design units (pixels) and seconds; angles in
// degrees, clockwise like node rotation.
//
// Filtering (decided per pair of bodies A and B):
// - group: bodies that share a non-zero group never touch each other;
// - category and collision bitmasks: A and B touch only when A's category
//   bitmask meets B's collision bitmask and B's category meets A's collision
//   bitmask (defaults: all bits, so everything touches);
// - contact-test bitmask: the world's contact listeners hear about a touching
//   pair only when A's category meets B's contact-test bitmask or B's category
//   meets A's (default 0: not reported; the bodies still collide).
// A sensor body reports contacts like any other but never pushes back.
//
// Main thread only. Changes during a world step (inside a contact callback)
// are safe: adding or removing the body and changing its type are carried out
// right after the step.

#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/physics/PhysicsShape.h"

typedef struct cpBody cpBody;

namespace eng {

class Node;
class PhysicsWorld;

class PhysicsBody : public Ref {
public:
    // A body without shapes (add them with addShape), dynamic.
    static PhysicsBody* create();
    // One circle, dynamic.
    static PhysicsBody* createCircle(float radius, const PhysicsMaterial& material = PHYSICS_MATERIAL_DEFAULT,
                                     const Vec2& offset = Vec2(0, 0));
    // One box centred on `offset`, dynamic.
    static PhysicsBody* createBox(const Size& size, const PhysicsMaterial& material = PHYSICS_MATERIAL_DEFAULT,
                                  const Vec2& offset = Vec2(0, 0));
    // Segments through the points, `thickness` wide, static.
    static PhysicsBody* createEdgeChain(const std::vector<Vec2>& points,
                                        const PhysicsMaterial& material = PHYSICS_MATERIAL_DEFAULT,
                                        float thickness = 1.0f);
    bool init();

    // --- Shapes ---------------------------------------------------------------------
    // Adds a shape that belongs to no body yet (retained). Returns it.
    PhysicsShape* addShape(PhysicsShape* shape);
    const std::vector<RefPtr<PhysicsShape>>& getShapes() const { return _shapes; }
    PhysicsShape* getFirstShape() const { return _shapes.empty() ? nullptr : _shapes.front().get(); }

    // --- Motion type, mass and moment -------------------------------------------------
    // Dynamic bodies move under gravity, impulses and contacts; static ones stay
    // where their node puts them.
    void setDynamic(bool dynamic);
    bool isDynamic() const { return _dynamic; }
    // A body whose rotation is disabled never turns (infinite moment).
    void setRotationEnabled(bool enabled);
    bool isRotationEnabled() const { return _rotationEnabled; }

    // Mass: the sum of the shapes' masses unless set here; a dynamic body with
    // no mass at all weighs 1. Moment: the sum of the shapes' moments for
    // their masses unless set here.
    float getMass() const { return _mass; }
    void setMass(float mass);
    float getMoment() const { return _moment; }
    void setMoment(float moment);

    // --- Motion ---------------------------------------------------------------------
    // Units per second; angular velocity in degrees per second, clockwise.
    Vec2 getVelocity() const;
    void setVelocity(const Vec2& velocity);
    float getAngularVelocity() const;
    void setAngularVelocity(float degreesPerSecond);
    // An impulse (mass × units per second) at a point given relative to the
    // body's origin in world orientation (default: the origin).
    void applyImpulse(const Vec2& impulse, const Vec2& offset = Vec2(0, 0));

    // The body's origin in world (scene) space, and its rotation in degrees
    // clockwise. Setting them also moves the attached node.
    Vec2 getPosition() const;
    void setPosition(const Vec2& worldPosition);
    float getRotation() const;
    void setRotation(float degrees);

    // --- Filters (see the header comment) --------------------------------------------
    void setGroup(int group);
    int getGroup() const { return _group; }
    void setCategoryBitmask(std::uint32_t bitmask);
    std::uint32_t getCategoryBitmask() const { return _categoryBitmask; }
    void setCollisionBitmask(std::uint32_t bitmask);
    std::uint32_t getCollisionBitmask() const { return _collisionBitmask; }
    void setContactTestBitmask(std::uint32_t bitmask) { _contactTestBitmask = bitmask; }
    std::uint32_t getContactTestBitmask() const { return _contactTestBitmask; }
    void setSensor(bool sensor);
    bool isSensor() const { return _sensor; }

    // --- Owners ----------------------------------------------------------------------
    // The node this body moves, or null.
    Node* getNode() const { return _node; }
    // The world the body is in (or will be in after the current step), or null.
    PhysicsWorld* getWorld() const { return _world; }
    // Removes the body from its world (after the step when one is running).
    void removeFromWorld();

protected:
    ~PhysicsBody() override;

private:
    // The node, its shapes and the world drive the body through the private
    // part below.
    friend class Node;
    friend class PhysicsShape;
    friend class PhysicsWorld;

    cpBody* _getCpBody() const { return _cpBody; }
    void _attachToNode(Node* node);
    void _detachFromNode();
    void _onNodeEnter();
    void _onNodeExit();
    // The node moved or turned: move the body with it.
    void _onNodeTransformChanged();
    // After a step: move the node to the body.
    void _updateNode();
    void _updateMassAndMoment();
    void _applyType();
    void _setWorld(PhysicsWorld* world) { _world = world; }
    bool _isInSpace() const { return _inSpace; }
    void _setInSpace(bool inSpace) { _inSpace = inSpace; }

    void _applyFilter();
    void _applySensor();
    Vec2 _nodeWorldPosition() const;
    float _nodeWorldRotation() const;

    cpBody* _cpBody = nullptr;
    std::vector<RefPtr<PhysicsShape>> _shapes;
    bool _dynamic = true;
    bool _rotationEnabled = true;
    float _mass = 1, _moment = 1;
    float _explicitMass = -1, _explicitMoment = -1; // < 0: from the shapes

    int _group = 0;
    std::uint32_t _categoryBitmask = 0xFFFFFFFFu;
    std::uint32_t _collisionBitmask = 0xFFFFFFFFu;
    std::uint32_t _contactTestBitmask = 0;
    bool _sensor = false;

    Node* _node = nullptr;          // not retained: the node retains the body
    PhysicsWorld* _world = nullptr; // the world retains the body
    bool _inSpace = false;
    bool _updatingNode = false;
};

} // namespace eng
