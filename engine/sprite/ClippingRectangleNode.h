#pragma once
// Clips its children to a rectangle in its own node space.
//
// The rectangle is mapped through the node's world transform and the camera
// to an axis-aligned pixel box (a rotated clipping node clips to the box
// around its rotated rectangle). Nested clipping nodes intersect. Clipping
// follows the draw order of the subtree: children given a different global z
// are drawn outside the clipped run and escape the clip.

#include "engine/scene/Node.h"

namespace eng {

class ClippingRectangleNode : public Node {
public:
    static ClippingRectangleNode* create();
    static ClippingRectangleNode* create(const Rect& clippingRegion);
    bool init() override;
    bool init(const Rect& clippingRegion);

    void setClippingRegion(const Rect& region) { _region = region; }
    const Rect& getClippingRegion() const { return _region; }
    void setClippingEnabled(bool enabled) { _enabled = enabled; }
    bool isClippingEnabled() const { return _enabled; }

    void visit(Renderer& renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

private:
    Rect _region;
    bool _enabled = true;
};

} // namespace eng
