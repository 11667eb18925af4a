#pragma once
// Flat and vertically graded rectangles, sized by setContentSize.
//
// LayerColor fills its content box with one colour: the node's colour and
// opacity (create sets both from the Color4B). LayerGradient runs from its
// start colour at the top edge to its end colour at the bottom edge, each
// with its own alpha, multiplied by the node's colour and opacity. Both have
// their anchor at the lower-left corner and default to the design size.

#include "engine/scene/Node.h"

namespace eng {

class LayerColor : public Node {
public:
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init(const Color4B& color);
    bool init(const Color4B& color, float width, float height);

    void draw(Renderer& renderer, const Mat4& transform, std::uint32_t flags) override;

private:
    // Colours of the bottom and top edges before the node's colour applies;
    // LayerGradient overrides them.
    virtual Color4B _bottomColor() const { return {255, 255, 255, 255}; }
    virtual Color4B _topColor() const { return {255, 255, 255, 255}; }
};

class LayerGradient : public LayerColor {
public:
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    bool init(const Color4B& start, const Color4B& end);

    void setStartColor(const Color4B& color) { _start = color; }
    void setEndColor(const Color4B& color) { _end = color; }
    const Color4B& getStartColor() const { return _start; }
    const Color4B& getEndColor() const { return _end; }

private:
    Color4B _bottomColor() const override { return _end; }
    Color4B _topColor() const override { return _start; }

    Color4B _start, _end;
};

} // namespace eng
