/*
 * Plain value types that are copied and compared member by member. Rect builds on Vec2 and Size
 * and works out its edges from them on each call, so nothing has to be kept in step when a member
 * is changed. Colours convert from three bytes to four and from four bytes to floats.
 */
#pragma once
// Basic value types of the engine: vectors and matrices (GLM), sizes,
// rectangles and colours. Coordinates have their origin at the lower left, y up.

#include <cstdint>
#include <glm/glm.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Mat4 = glm::mat4;

struct Size {
    float width = 0;
    float height = 0;

    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    // Compares the floats exactly, so sizes reached by different arithmetic may differ in the last
    // bit.
    bool operator==(const Size&) const = default;
    Size operator*(float f) const { return {width * f, height * f}; }
    Size operator/(float f) const { return {width / f, height / f}; }
};

struct Rect {
    Vec2 origin{0, 0};
    Size size;

    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    Rect(Vec2 o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;

    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    // Bounds included.
    bool containsPoint(Vec2 p) const {
        // A negative width or height puts the maximum below the minimum, and then no point
        // matches.
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const Rect& r) const {
        // Negates the four ways to lie apart, so touching edges count: x ranges 0..10 and 10..20
        // meet.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
};

struct Color3B {
    std::uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Color3B&) const = default;

    static const Color3B WHITE;
    static const Color3B BLACK;
};

struct Color4B {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    Color4B() = default;
    Color4B(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Implicit, so a Color3B can stand where a Color4B is expected and becomes opaque.
    Color4B(Color3B c, std::uint8_t a_ = 255) : r(c.r), g(c.g), b(c.b), a(a_) {}
    bool operator==(const Color4B&) const = default;

    static const Color4B WHITE;
    static const Color4B BLACK;
};

// Colour with float channels in 0..1.
struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
    Color4F() = default;
    Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Dividing by 255 maps 255 to exactly 1 and 51 to about 0.2.
    explicit Color4F(Color4B c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
    bool operator==(const Color4F&) const = default;
};

} // namespace eng
