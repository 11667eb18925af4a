#include "engine/scene/Scene.h"

#include "engine/app/Application.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng {

Scene::Scene() = default;

Scene* Scene::create() { return createAutoreleased<Scene>(); }

Scene* Scene::createWithPhysics() {
    Scene* scene = new Scene();
    if (scene->initWithPhysics()) {
        scene->autorelease();
        return scene;
    }
    scene->release();
    return nullptr;
}

// The world goes first: it lets go of the bodies before the nodes that carry
// them are released.
Scene::~Scene() { _physicsWorld.reset(); }

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Application::getInstance().getDesignResolutionSize());
    return true;
}

bool Scene::initWithPhysics() {
    if (!Scene::init()) return false;
    _physicsWorld = std::make_unique<PhysicsWorld>(this);
    return true;
}

void Scene::render(Renderer& renderer) { visit(renderer, Mat4(1.0f), 0); }

} // namespace eng
