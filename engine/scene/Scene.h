#pragma once
// The root of a scene graph that the application runs. Its content size is the
// design resolution.
//
// A scene made with createWithPhysics (or initialised with initWithPhysics)
// owns a physics world for the bodies of its nodes. Nothing steps it on its
// own: the scene's owner calls getPhysicsWorld()->step(dt).

#include <memory>

#include "engine/scene/Node.h"

namespace eng {

class PhysicsWorld;

class Scene : public Node {
public:
    // Use create(); defined out of line so that the physics world stays an
    // incomplete type here.
    Scene();
    static Scene* create();
    bool init() override;
    static Scene* createWithPhysics();
    virtual bool initWithPhysics();

    // The scene's physics world, or null for a scene without one.
    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld.get(); }

    // Draws the scene graph.
    virtual void render(Renderer& renderer);

protected:
    ~Scene() override;

private:
    std::unique_ptr<PhysicsWorld> _physicsWorld;
};

} // namespace eng
