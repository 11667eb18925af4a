/*
 * Supplies the projection and view matrices through which a scene is drawn. The create functions
 * build a camera, let the matching init method check its arguments and set the projection, and
 * return null if that fails. The view comes from the camera's own place in the node tree, so
 * moving the node moves the view. While in a scene, the camera is registered with it.
 */
#include "engine/scene/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/Scene.h"

namespace eng {

std::uint16_t Camera::_visitingFlag = Camera::ALL_CAMERAS;

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    auto* camera = new Camera();
    if (camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane)) {
        camera->autorelease();
        return camera;
    }
    camera->release();
    return nullptr;
}

Camera* Camera::createOrthographic(float width, float height, float nearPlane, float farPlane) {
    auto* camera = new Camera();
    if (camera->initOrthographic(width, height, nearPlane, farPlane)) {
        camera->autorelease();
        return camera;
    }
    camera->release();
    return nullptr;
}

Camera* Camera::createDefault(const Size& designSize) {
    auto* camera = new Camera();
    if (camera->initDefault(designSize)) {
        camera->autorelease();
        return camera;
    }
    camera->release();
    return nullptr;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    // The near plane must lie in front of the eye, as a perspective depth range cannot start at 0.
    if (fieldOfView <= 0 || aspectRatio <= 0 || nearPlane <= 0 || farPlane <= nearPlane) return false;
    _projection = glm::perspective(glm::radians(fieldOfView), aspectRatio, nearPlane, farPlane);
    return Node::init();
}

bool Camera::initOrthographic(float width, float height, float nearPlane, float farPlane) {
    // Unlike in the perspective case, the near plane may be 0 or negative here.
    if (width <= 0 || height <= 0 || farPlane <= nearPlane) return false;
    _projection = glm::ortho(0.0f, width, 0.0f, height, nearPlane, farPlane);
    return Node::init();
}

bool Camera::initDefault(const Size& designSize) {
    const float w = designSize.width > 0 ? designSize.width : 1, h = designSize.height > 0 ? designSize.height : 1;
    // tan(30°) = (h / 2) / eye distance: one unit per pixel on the z = 0 plane.
    const float eye = h * 0.5f / std::tan(glm::radians(30.0f));
    if (!initPerspective(60.0f, w / h, 1.0f, eye + h * 2)) return false;
    setPosition(w * 0.5f, h * 0.5f);
    setPositionZ(eye);
    return true;
}

// The inverse takes world points into the camera's space; parent transforms count too.
Mat4 Camera::getViewMatrix() const { return glm::inverse(getNodeToWorldTransform()); }

Vec2 Camera::projectToDesign(const Vec3& worldPoint, const Size& designSize) const {
    const Vec4 clip = getViewProjectionMatrix() * Vec4(worldPoint, 1);
    const float w = clip.w != 0 ? clip.w : 1;
    // Maps -1..1 to the design size: 0.5 across a width of 1280 becomes 0.75 * 1280 = 960. Y grows
    // upward.
    return {(clip.x / w * 0.5f + 0.5f) * designSize.width, (clip.y / w * 0.5f + 0.5f) * designSize.height};
}

void Camera::onEnter() {
    Node::onEnter();
    if (Scene* scene = getScene()) scene->addCamera(this);
}

void Camera::onExit() {
    // Runs before Node::onExit, the reverse of the order in onEnter.
    if (Scene* scene = getScene()) scene->removeCamera(this);
    Node::onExit();
}

} // namespace eng
