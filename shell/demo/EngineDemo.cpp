#include "shell/demo/EngineDemo.h"

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/app/Application.h"
#include "engine/scene/Scene.h"

namespace shell {

bool EngineDemo::applicationDidFinishLaunching() {
    eng::Application& app = eng::Application::getInstance();
    if (!app.getView() && !app.createView("Velmora")) return false;
    const eng::Size frame = app.getView()->getFrameSize();
    app.setDesignResolutionSize(frame.width, frame.height, eng::ResolutionPolicy::SHOW_ALL);

    eng::Scene* scene = eng::Scene::create();
    // A few nodes moving in a loop, so the frame loop, actions and easing run.
    for (int i = 0; i < 5; ++i) {
        eng::Node* node = eng::Node::create();
        node->setContentSize({40, 40});
        node->setAnchorPoint({0.5f, 0.5f});
        node->setPosition(frame.width * (0.2f + 0.15f * static_cast<float>(i)), frame.height * 0.5f);
        auto* up = eng::EaseSineInOut::create(eng::MoveBy::create(1.0f + 0.2f * static_cast<float>(i), {0, 120}));
        auto* down = eng::EaseSineInOut::create(eng::MoveBy::create(1.0f + 0.2f * static_cast<float>(i), {0, -120}));
        node->runAction(eng::RepeatForever::create(eng::Sequence::create(up, down)));
        scene->addChild(node);
    }
    app.runWithScene(scene);
    return true;
}

void EngineDemo::applicationDidEnterBackground() { eng::Application::getInstance().stopAnimation(); }

void EngineDemo::applicationWillEnterForeground() { eng::Application::getInstance().startAnimation(); }

} // namespace shell
