/*
 * Describes one collision shape in engine terms and turns it into Chipmunk shapes once a body
 * takes it. Until then only geometry and material are stored; _build then creates one Chipmunk
 * shape for a circle or box and one for each segment of a chain. Mass and density changes go to
 * the owning body, which works out the total, while friction and restitution go straight to the
 * Chipmunk shapes.
 */
#include "engine/physics/PhysicsShape.h"

#include <cassert>
#include <cmath>

#include <chipmunk/chipmunk.h>

#include "engine/physics/PhysicsBody.h"

namespace eng {

namespace {

cpVect toCp(const Vec2& v) { return cpv(v.x, v.y); }

} // namespace

PhysicsShape* PhysicsShape::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset) {
    assert(radius > 0 && "PhysicsShape::createCircle: the radius must be positive");
    auto* shape = createAutoreleased<PhysicsShape>(Type::CIRCLE, material);
    if (shape) {
        shape->_radius = std::max(radius, 0.0f);
        shape->_offset = offset;
    }
    return shape;
}

PhysicsShape* PhysicsShape::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset) {
    assert(size.width > 0 && size.height > 0 && "PhysicsShape::createBox: the size must be positive");
    auto* shape = createAutoreleased<PhysicsShape>(Type::BOX, material);
    if (shape) {
        shape->_size = Size(std::max(size.width, 0.0f), std::max(size.height, 0.0f));
        shape->_offset = offset;
    }
    return shape;
}

PhysicsShape* PhysicsShape::createEdgeChain(const std::vector<Vec2>& points, const PhysicsMaterial& material,
                                            float thickness) {
    auto* shape = createAutoreleased<PhysicsShape>(Type::EDGE_CHAIN, material);
    if (shape) {
        shape->_thickness = std::max(thickness, 0.0f);
        shape->_points.reserve(points.size());
        for (const Vec2& p : points) {
            // Equal neighbours would make segments of zero length. (0,0), (0,0), (5,0) keeps two
            // points; a closing point equal to the first one stays, since only the previous point
            // is compared.
            if (shape->_points.empty() || shape->_points.back() != p) shape->_points.push_back(p);
        }
        // A single point makes no segment, so the chain is left empty.
        if (shape->_points.size() < 2) shape->_points.clear();
    }
    return shape;
}

bool PhysicsShape::init(Type type, const PhysicsMaterial& material) {
    _type = type;
    _material = material;
    return true;
}

PhysicsShape::~PhysicsShape() { _destroyCpShapes(); }

float PhysicsShape::getArea() const {
    switch (_type) {
    case Type::CIRCLE: return static_cast<float>(M_PI) * _radius * _radius;
    case Type::BOX: return _size.width * _size.height;
    // Density alone therefore gives a chain no mass, and a body made only of such chains weighs 1
    // unless a mass is set.
    case Type::EDGE_CHAIN: return 0;
    }
    return 0;
}

// An explicit mass of 0 still counts as set; from then on density no longer matters for the mass.
float PhysicsShape::getMass() const { return _explicitMass >= 0 ? _explicitMass : _material.density * getArea(); }

void PhysicsShape::setMass(float mass) {
    _explicitMass = std::max(mass, 0.0f);
    if (_body) _body->_updateMassAndMoment();
}

void PhysicsShape::setDensity(float density) {
    _material.density = std::max(density, 0.0f);
    if (_body) _body->_updateMassAndMoment();
}

void PhysicsShape::setRestitution(float restitution) {
    _material.restitution = restitution;
    _applyMaterial();
}

void PhysicsShape::setFriction(float friction) {
    _material.friction = friction;
    _applyMaterial();
}

float PhysicsShape::getMomentForMass(float mass) const {
    switch (_type) {
    case Type::CIRCLE: return static_cast<float>(cpMomentForCircle(mass, 0, _radius, toCp(_offset)));
    case Type::BOX: {
        const float hw = _size.width * 0.5f, hh = _size.height * 0.5f;
        // Counter-clockwise corners; the offset shifts the box (parallel axes).
        const cpVect corners[4] = {cpv(-hw, -hh), cpv(hw, -hh), cpv(hw, hh), cpv(-hw, hh)};
        // For mass 6 and a 2 × 4 box the centred moment is 6 × (4 + 16) / 12 = 10; an offset of
        // (3, 0) adds 6 × 9, giving 64.
        return static_cast<float>(cpMomentForPoly(mass, 4, corners, toCp(_offset), 0));
    }
    case Type::EDGE_CHAIN: {
        // Point masses spread evenly over the chain's points: enough for a
        // dynamic chain to turn believably; chains are usually static.
        if (_points.empty()) return 0;
        // Mass 2 on the points (0,0) and (3,4) gives 1 × 0 + 1 × 25 = 25.
        const float share = mass / static_cast<float>(_points.size());
        float moment = 0;
        for (const Vec2& p : _points) moment += share * (p.x * p.x + p.y * p.y);
        return moment;
    }
    }
    return 0;
}

void PhysicsShape::_build(PhysicsBody* body, cpBody* cpBody) {
    assert(!_body && "PhysicsShape: a shape belongs to one body; create another shape for the second body");
    if (_body) return;
    _body = body;
    switch (_type) {
    case Type::CIRCLE: _cpShapes.push_back(cpCircleShapeNew(cpBody, _radius, toCp(_offset))); break;
    case Type::BOX: {
        const float hw = _size.width * 0.5f, hh = _size.height * 0.5f;
        const cpBB box = cpBBNew(_offset.x - hw, _offset.y - hh, _offset.x + hw, _offset.y + hh);
        _cpShapes.push_back(cpBoxShapeNew2(cpBody, box, 0));
        break;
    }
    case Type::EDGE_CHAIN: {
        const float radius = _thickness * 0.5f;
        const std::size_t n = _points.size();
        // Written as i + 1 < n because n - 1 would wrap around for an empty chain.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            cpShape* segment = cpSegmentShapeNew(cpBody, toCp(_points[i]), toCp(_points[i + 1]), radius);
            // Neighbours let a body slide across the joints without catching
            // on the end of the next segment.
            const Vec2& prev = i > 0 ? _points[i - 1] : _points[i];
            // At either end the segment's own end point stands in for the absent neighbour: with
            // three points, both segments get the first and the third.
            const Vec2& next = i + 2 < n ? _points[i + 2] : _points[i + 1];
            cpSegmentShapeSetNeighbors(segment, toCp(prev), toCp(next));
            _cpShapes.push_back(segment);
        }
        break;
    }
    }
    // _fromCpShape reads this pointer to get from a Chipmunk shape back to this object.
    for (cpShape* shape : _cpShapes) cpShapeSetUserData(shape, this);
    _applyMaterial();
}

PhysicsShape* PhysicsShape::_fromCpShape(const cpShape* shape) {
    if (!shape) return nullptr;
    // The back-pointer counts only when the shape's body points back to the
    // same PhysicsBody: a foreign or half-torn-down shape yields null.
    auto* owner = static_cast<PhysicsShape*>(cpShapeGetUserData(shape));
    const cpBody* body = cpShapeGetBody(shape);
    if (!owner || !body || !owner->_body) return nullptr;
    return cpBodyGetUserData(body) == owner->_body ? owner : nullptr;
}

void PhysicsShape::_destroyCpShapes() {
    for (cpShape* shape : _cpShapes) {
        assert(!cpShapeGetSpace(shape) && "PhysicsShape: destroyed while still in a physics space");
        cpShapeSetUserData(shape, nullptr);
        cpShapeFree(shape);
    }
    // Both the body's destructor and this shape's own come through here; the emptied list leaves
    // the second call nothing to free.
    _cpShapes.clear();
    _body = nullptr;
}

void PhysicsShape::_applyMaterial() {
    for (cpShape* shape : _cpShapes) {
        // Density is not passed on, since the body works out the mass itself.
        cpShapeSetElasticity(shape, _material.restitution);
        cpShapeSetFriction(shape, _material.friction);
    }
}

} // namespace eng
