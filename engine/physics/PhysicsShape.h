#pragma once
// The collision geometry of a physics body: a circle, a box or an edge chain,
// with its material and mass.
//
// A shape is made on its own and then added to one body (PhysicsBody::addShape),
// which retains it; the Chipmunk shapes are built at that moment. Geometry is
// in the body's local space, in design units (one unit per pixel). An edge
// chain is a run of straight segments through its points, each `thickness`
// wide (rounded ends); it has no area and so no mass of its own. Main thread
// only.

#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

typedef struct cpBody cpBody;
typedef struct cpShape cpShape;

namespace eng {

class PhysicsBody;

// Density in mass units per square design unit; restitution (bounciness) and
// friction in 0..1. Where two shapes touch, their restitutions multiply and
// so do their frictions.
struct PhysicsMaterial {
    float density = 1.0f;
    float restitution = 0.5f;
    float friction = 0.5f;

    PhysicsMaterial() = default;
    PhysicsMaterial(float density_, float restitution_, float friction_)
        : density(density_), restitution(restitution_), friction(friction_) {}
};

// The material shapes get when none is given.
inline const PhysicsMaterial PHYSICS_MATERIAL_DEFAULT{};

class PhysicsShape : public Ref {
public:
    enum class Type { CIRCLE, BOX, EDGE_CHAIN };

    static PhysicsShape* createCircle(float radius, const PhysicsMaterial& material = PHYSICS_MATERIAL_DEFAULT,
                                      const Vec2& offset = Vec2(0, 0));
    // A box of the given size centred on `offset`.
    static PhysicsShape* createBox(const Size& size, const PhysicsMaterial& material = PHYSICS_MATERIAL_DEFAULT,
                                   const Vec2& offset = Vec2(0, 0));
    // Segments between consecutive points; repeated points are skipped, so a
    // chain of fewer than two distinct points has no segments.
    static PhysicsShape* createEdgeChain(const std::vector<Vec2>& points,
                                         const PhysicsMaterial& material = PHYSICS_MATERIAL_DEFAULT,
                                         float thickness = 1.0f);

    bool init(Type type, const PhysicsMaterial& material);

    Type getType() const { return _type; }
    PhysicsBody* getBody() const { return _body; }
    const PhysicsMaterial& getMaterial() const { return _material; }

    // Area in square design units (0 for an edge chain).
    float getArea() const;
    // Mass: density × area unless set explicitly (setMass). A changed mass or
    // density changes the body's mass and moment.
    float getMass() const;
    void setMass(float mass);
    void setDensity(float density);
    void setRestitution(float restitution);
    void setFriction(float friction);
    // The moment of inertia of this shape about the body's origin for a mass.
    float getMomentForMass(float mass) const;

    // Circle: radius and offset. Box: size and offset. Edge chain: the points
    // kept (distinct consecutive points) and the thickness.
    float getRadius() const { return _radius; }
    const Size& getSize() const { return _size; }
    const Vec2& getOffset() const { return _offset; }
    const std::vector<Vec2>& getPoints() const { return _points; }
    float getThickness() const { return _thickness; }

protected:
    ~PhysicsShape() override;

private:
    // The body and the world reach the Chipmunk shapes through the private
    // part below.
    friend class PhysicsBody;
    friend class PhysicsWorld;

    // Builds the Chipmunk shapes on a body (once).
    void _build(PhysicsBody* body, cpBody* cpBody);
    const std::vector<cpShape*>& _getCpShapes() const { return _cpShapes; }
    // The shape a Chipmunk shape belongs to, or null for a foreign one.
    static PhysicsShape* _fromCpShape(const cpShape* shape);
    // Releases the Chipmunk shapes; they must be out of any space.
    void _destroyCpShapes();

    void _applyMaterial();

    Type _type = Type::CIRCLE;
    PhysicsMaterial _material;
    float _radius = 0;
    Size _size;
    Vec2 _offset{0, 0};
    std::vector<Vec2> _points;
    float _thickness = 0;
    float _explicitMass = -1; // < 0: density × area

    PhysicsBody* _body = nullptr; // not retained: the body owns this shape
    std::vector<cpShape*> _cpShapes;
};

} // namespace eng
