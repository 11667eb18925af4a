#pragma once
// The root of a scene graph that the application runs. Its content size is the
// design resolution.

#include <vector>

#include "engine/scene/Node.h"

namespace eng {

class Camera;

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

    // Draws the scene graph once per camera: the default camera first, then
    // the user cameras in the scene by depth (see Camera).
    virtual void render(Renderer& renderer);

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
    Camera* _defaultCamera = nullptr; // retained
    Size _defaultCameraSize;
    std::vector<Camera*> _cameras;    // not retained: children of the scene
};

} // namespace eng
