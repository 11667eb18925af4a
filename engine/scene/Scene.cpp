#include "engine/scene/Scene.h"

#include "engine/app/Application.h"

namespace eng {

Scene* Scene::create() { return createAutoreleased<Scene>(); }

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Application::getInstance().getDesignResolutionSize());
    return true;
}

void Scene::render(Renderer& renderer) { visit(renderer, Mat4(1.0f), 0); }

} // namespace eng
