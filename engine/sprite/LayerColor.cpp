/*
 * Draws a node's content box as a single quad on the renderer's white texture, so the vertex
 * colours alone decide what is seen. Two virtual functions supply the edge colours, which are
 * multiplied by the node's displayed colour and opacity. The flat layer leaves both edges white
 * and keeps its colour in the node; the gradient does the reverse.
 */
#include "engine/sprite/LayerColor.h"

#include "engine/app/Application.h"
#include "engine/render/Renderer.h"

namespace eng {

LayerColor* LayerColor::create(const Color4B& color) { return createAutoreleased<LayerColor>(color); }

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return createAutoreleased<LayerColor>(color, width, height);
}

bool LayerColor::init(const Color4B& color) {
    // Read once, at creation; the layer does not follow a later change of the design size.
    const Size design = Application::getInstance().getDesignResolutionSize();
    return init(color, design.width, design.height);
}

bool LayerColor::init(const Color4B& color, float width, float height) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    setContentSize(Size(width, height));
    setColor(Color3B{color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer& renderer, const Mat4& m, std::uint32_t) {
    if (_contentSize.width <= 0 || _contentSize.height <= 0) return;
    const Color4B bottom = _bottomColor(), top = _topColor();
    auto tint = [this](const Color4B& c) {
        // 255 leaves the other factor unchanged, and the division truncates: 128 by 128 gives 64.
        // The products are computed as int, so they do not overflow a byte.
        return Color4B(static_cast<std::uint8_t>(c.r * _displayedColor.r / 255),
                       static_cast<std::uint8_t>(c.g * _displayedColor.g / 255),
                       static_cast<std::uint8_t>(c.b * _displayedColor.b / 255),
                       static_cast<std::uint8_t>(c.a * _displayedOpacity / 255));
    };
    // Corner order is bottom left, bottom right, top left, top right, and must match xs and ys
    // below.
    const Color4B colors[4] = {tint(bottom), tint(bottom), tint(top), tint(top)};
    const float xs[4] = {0, _contentSize.width, 0, _contentSize.width};
    const float ys[4] = {0, 0, _contentSize.height, _contentSize.height};
    V3F_C4B_T2F* out = renderer.allocateQuads(
        _globalZOrder, RenderState{renderer.getWhiteTexture(), _glProgramState, BlendFunc::ALPHA_NON_PREMULTIPLIED}, 1);
    for (int i = 0; i < 4; ++i) {
        V3F_C4B_T2F& v = out[i];
        // Matrices are indexed by column first, so m[3] is the translation; the m[2] terms drop
        // out because the quad lies at z = 0.
        v.x = m[0][0] * xs[i] + m[1][0] * ys[i] + m[3][0];
        v.y = m[0][1] * xs[i] + m[1][1] * ys[i] + m[3][1];
        v.z = m[0][2] * xs[i] + m[1][2] * ys[i] + m[3][2];
        v.r = colors[i].r;
        v.g = colors[i].g;
        v.b = colors[i].b;
        v.a = colors[i].a;
        v.u = 0.5f;
        v.v = 0.5f;
    }
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
    return createAutoreleased<LayerGradient>(start, end);
}

bool LayerGradient::init(const Color4B& start, const Color4B& end) {
    // White at full opacity lets the two gradient colours through unchanged until the node is
    // tinted or faded; this call also gives the design size.
    if (!LayerColor::init(Color4B(255, 255, 255, 255))) return false;
    _start = start;
    _end = end;
    return true;
}

} // namespace eng
