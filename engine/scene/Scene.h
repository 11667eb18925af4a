#pragma once
// The root of a scene graph that the application runs. Its content size is the
// design resolution.

#include "engine/scene/Node.h"

namespace eng {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

    // Draws the scene graph.
    virtual void render(Renderer& renderer);
};

} // namespace eng
