#pragma once
// The root of a scene graph that the application runs. Its content size is the
// design resolution.
//
// A scene made with createWithPhysics (or initialised with initWithPhysics)
// owns a physics world for the bodies of its nodes. Nothing steps it on its
// own: the scene's owner calls getPhysicsWorld()->step(dt).

#include <memory>

#include <vector>

#include "engine/scene/Node.h"

namespace eng {

class PhysicsWorld;
class Camera;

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

    // Draws the scene graph once per camera: the default camera first, then
    // the user cameras in the scene by depth (see Camera).
    virtual void render(Renderer& renderer);

    // An opaque scene covers its whole design area with opaque pixels every
    // frame, so the frame under it is not cleared first (only the letterbox
    // bars around it are). Off by default.
    void setOpaque(bool opaque) { _opaque = opaque; }
    bool isOpaque() const { return _opaque; }

    // The default perspective camera (not a child; moves with nothing).
    Camera* getDefaultCamera() const { return _defaultCamera; }
    // User cameras in the running scene, in drawing order.
    const std::vector<Camera*>& getCameras() const { return _cameras; }
    // Called by cameras entering and leaving the scene.
    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);

protected:
    ~Scene() override;

private:
    std::unique_ptr<PhysicsWorld> _physicsWorld;
    Camera* _defaultCamera = nullptr; // retained
    Size _defaultCameraSize;
    std::vector<Camera*> _cameras; // not retained: children of the scene
    bool _opaque = false;
};

} // namespace eng
