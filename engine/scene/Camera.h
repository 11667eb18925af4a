#pragma once
// Cameras: how the scene is projected into the frame.
//
// Every scene has a default camera: a perspective camera with a 60° vertical
// field of view placed so that the z = 0 plane maps one unit to one pixel of
// the design resolution (its eye is at the design area's centre, design
// height × 0.866 above the plane, looking down −z). Nodes rotated in 3D
// therefore show perspective. User cameras are nodes added to the scene with
// a CameraFlag other than DEFAULT; each draws, after the default camera, the
// nodes whose camera mask has its flag (Node::setCameraMask). A camera looks
// down its own −z axis from its world position. Main thread only.

#include <cstdint>

#include "engine/scene/Node.h"

namespace eng {

class Camera : public Node {
public:
    // fieldOfView: vertical, in degrees.
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    // A w × h area with the lower-left corner at the camera's position.
    static Camera* createOrthographic(float width, float height, float nearPlane, float farPlane);
    // The default camera for a design size (see above).
    static Camera* createDefault(const Size& designSize);

    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float width, float height, float nearPlane, float farPlane);
    bool initDefault(const Size& designSize);

    void setCameraFlag(CameraFlag flag) { _flag = flag; }
    CameraFlag getCameraFlag() const { return _flag; }
    // Cameras draw in ascending depth (equal depths in order of adding); the
    // default camera has depth 0 and draws before user cameras of depth 0.
    void setDepth(int depth) { _depth = depth; }
    int getDepth() const { return _depth; }

    const Mat4& getProjectionMatrix() const { return _projection; }
    Mat4 getViewMatrix() const;
    Mat4 getViewProjectionMatrix() const { return _projection * getViewMatrix(); }

    // Where a world point lands in design coordinates (origin lower left).
    Vec2 projectToDesign(const Vec3& worldPoint, const Size& designSize) const;

    // The flag of the camera whose pass is being drawn; every bit while no
    // camera draws (render textures, nodes visited directly).
    static std::uint16_t getVisitingCameraFlag() { return _visitingFlag; }
    static void setVisitingCameraFlag(std::uint16_t flag) { _visitingFlag = flag; }
    static constexpr std::uint16_t ALL_CAMERAS = 0xFFFF;

    void onEnter() override;
    void onExit() override;

private:
    Mat4 _projection{1.0f};
    CameraFlag _flag = CameraFlag::DEFAULT;
    int _depth = 0;
    static std::uint16_t _visitingFlag;
};

} // namespace eng
