/*
 * Creates a scene with its default camera and optional physics world, keeps the list of user
 * cameras and draws the graph once per camera. init() must succeed before a scene is used, as it
 * sets the content size and makes the default camera. Cameras register through addCamera, which
 * keeps the list sorted, so render() can simply walk it.
 */
#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/app/Application.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"

namespace eng {

Scene::Scene() = default;

Scene* Scene::create() { return createAutoreleased<Scene>(); }

Scene* Scene::createWithPhysics() {
    Scene* scene = new Scene();
    if (scene->initWithPhysics()) {
        scene->autorelease();
        return scene;
    }
    // A failed init still leaves the reference from new, so it is dropped here.
    scene->release();
    return nullptr;
}

// The world goes first: it lets go of the bodies before the nodes that carry
// them are released.
Scene::~Scene() {
    _physicsWorld.reset();
    if (_defaultCamera) _defaultCamera->release();
}

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Application::getInstance().getDesignResolutionSize());
    _defaultCamera = Camera::createDefault(getContentSize());
    _defaultCameraSize = getContentSize();
    if (_defaultCamera) _defaultCamera->retain();
    return _defaultCamera != nullptr;
}

bool Scene::initWithPhysics() {
    // The qualified call bypasses virtual dispatch: a subclass's init() override does not run from
    // here.
    if (!Scene::init()) return false;
    _physicsWorld = std::make_unique<PhysicsWorld>(this);
    return true;
}

void Scene::addCamera(Camera* camera) {
    if (std::find(_cameras.begin(), _cameras.end(), camera) != _cameras.end()) return;
    _cameras.push_back(camera);
    // The stable sort keeps cameras of equal depth in the order they were added: adding a depth 0
    // camera to depths 0, 1 puts it between them.
    std::stable_sort(_cameras.begin(), _cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->getDepth() < b->getDepth(); });
}

void Scene::removeCamera(Camera* camera) { std::erase(_cameras, camera); }

void Scene::render(Renderer& renderer) {
    auto pass = [&](const Camera* camera) {
        Camera::setVisitingCameraFlag(static_cast<std::uint16_t>(camera->getCameraFlag()));
        renderer.setViewProjection(camera->getViewProjectionMatrix());
        visit(renderer, Mat4(1.0f), 0);
        // Flushed before the next pass replaces the view projection, so these quads are drawn with
        // this camera's matrix.
        renderer.flush();
    };
    // The design size may be set after the scene was made.
    const Size design = renderer.getDesignSize();
    if (_defaultCamera && design.width > 0 && design.height > 0 && !(design == _defaultCameraSize)) {
        _defaultCamera->initDefault(design);
        _defaultCameraSize = design;
    }
    if (_defaultCamera) pass(_defaultCamera);
    // Iterates over a copy, so a camera added or removed during a visit cannot invalidate the
    // loop.
    const std::vector<Camera*> cameras = _cameras;
    for (const Camera* camera : cameras) {
        if (camera->isVisible()) pass(camera);
    }
    Camera::setVisitingCameraFlag(Camera::ALL_CAMERAS);
}

} // namespace eng
