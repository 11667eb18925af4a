#include "app/PreloadScene.h"

#include <algorithm>
#include <chrono>

#include "core/GameState.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/Action.h"
#include "engine/app/Application.h"
#include "kel/Globals.h"
#include "kel/Screen.h"

PreloadScene* PreloadScene::create() { return eng::createAutoreleased<PreloadScene>(); }

bool PreloadScene::init() {
    if (!eng::Scene::init()) return false;
    addChild(createLoadingLayer());
    _startTime = _now();
    runAction(eng::Sequence::create(eng::DelayTime::create(LOADING_DELAY), eng::CallFunc::create([this] { _load(); })));
    return true;
}

double PreloadScene::_now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

eng::Node* PreloadScene::createLoadingLayer() {
    // Until sprites and colour layers exist the splash is a plain node of the
    // screen's size; the white layer, the grey gradient and the logo go into
    // it (global z-orders 10, 11 and 12) once the renderer draws them.
    eng::Node* layer = eng::Node::create();
    layer->setContentSize(eng::Size(static_cast<float>(SCREEN_WIDTH), static_cast<float>(SCREEN_HEIGHT)));
    return layer;
}

void PreloadScene::_load() {
    // In this order: the screen attributes, the player state; the platform
    // bridge, game-services login, ads, sound and the menu's preloading take
    // their places around them as those parts arrive.
    kel::resetScreenAttributes();
    GameState::init();

    // The splash stays up for the minimum time from the scene's creation,
    // however long the loading took.
    const double elapsed = _now() - _startTime;
    const auto delay = static_cast<float>(std::max(0.0, MINIMUM_SPLASH_SECONDS - elapsed));
    runAction(eng::Sequence::create(eng::DelayTime::create(delay), eng::CallFunc::create([this] {
        eng::Application::getInstance().replaceScene(_createNextScene());
    })));
}

eng::Scene* PreloadScene::_createNextScene() const {
    // Until the menu exists, an empty scene follows the splash.
    return eng::Scene::create();
}
