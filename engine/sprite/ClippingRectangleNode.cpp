/*
 * Draws a subtree between a scissor push and its pop, using the axis-aligned box around the
 * transformed clipping rectangle. The box is worked out afresh on each visit, so changes to the
 * region or the transform show at the next one. With clipping disabled the subtree is visited
 * without a scissor.
 */
#include "engine/sprite/ClippingRectangleNode.h"

#include <algorithm>

#include "engine/render/Renderer.h"

namespace eng {

ClippingRectangleNode* ClippingRectangleNode::create() { return createAutoreleased<ClippingRectangleNode>(); }

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& clippingRegion) {
    return createAutoreleased<ClippingRectangleNode>(clippingRegion);
}

bool ClippingRectangleNode::init() { return Node::init(); }

bool ClippingRectangleNode::init(const Rect& clippingRegion) {
    if (!Node::init()) return false;
    _region = clippingRegion;
    return true;
}

void ClippingRectangleNode::visit(Renderer& renderer, const Mat4& parentTransform, std::uint32_t parentFlags) {
    if (!_visible) return;
    if (!_enabled) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    const Mat4 world = parentTransform * getNodeToParentTransform();
    // Starts inside out, so the first corner replaces both bounds.
    Vec2 lo(1e30f), hi(-1e30f);
    // Rotation can make any corner the extreme one: a 10 by 10 square turned 45 degrees about its
    // lower-left corner spans about -7.1 to 7.1 in x.
    const Vec2 corners[4] = {{_region.getMinX(), _region.getMinY()},
                             {_region.getMaxX(), _region.getMinY()},
                             {_region.getMinX(), _region.getMaxY()},
                             {_region.getMaxX(), _region.getMaxY()}};
    for (const Vec2& c : corners) {
        const Vec4 p = world * Vec4(c, 0, 1);
        lo = glm::min(lo, Vec2(p.x, p.y));
        hi = glm::max(hi, Vec2(p.x, p.y));
    }
    renderer.pushScissor(_globalZOrder, Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y));
    Node::visit(renderer, parentTransform, parentFlags);
    renderer.popScissor(_globalZOrder);
}

} // namespace eng
