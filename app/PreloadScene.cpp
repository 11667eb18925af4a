#include "app/PreloadScene.h"

#include <algorithm>
#include <chrono>

#include "core/GameState.h"
#include "engine/action/Action.h"
#include "engine/action/ActionInstant.h"
#include "engine/app/Application.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/Sprite.h"
#include "game/GameScene.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/Settings.h"
#include "menu/MenuScene.h"
#include "services/GameServices.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"

PreloadScene* PreloadScene::create() { return eng::createAutoreleased<PreloadScene>(); }

bool PreloadScene::init() {
    if (!eng::Scene::init()) return false;
    addChild(createLoadingLayer());
    _startTime = _now();
    runAction(eng::Sequence::create(eng::DelayTime::create(LOADING_DELAY), eng::CallFunc::create([this] { _load(); })));
    return true;
}

double PreloadScene::_now() const {
    // The wall clock, so that the time the loading step itself takes counts;
    // fixed-step runs count their steps instead, so that they reach the menu
    // on the same frame every time.
    return kel::Settings::now();
}

eng::Node* PreloadScene::createLoadingLayer() {
    // Global z-orders 10 to 12 put the splash above everything else of any
    // scene that adds it.
    const float width = static_cast<float>(SCREEN_WIDTH), height = static_cast<float>(SCREEN_HEIGHT);
    eng::Node* layer = eng::Node::create();
    layer->setContentSize(eng::Size(width, height));

    eng::LayerColor* white = eng::LayerColor::create(eng::Color4B(255, 255, 255, 255), width, height);
    white->setGlobalZOrder(10);
    layer->addChild(white);

    eng::LayerGradient* shade =
        eng::LayerGradient::create(eng::Color4B(255, 255, 255, 255), eng::Color4B(152, 152, 152, 255));
    shade->setContentSize(eng::Size(width, height * 0.33f));
    shade->setGlobalZOrder(11);
    layer->addChild(shade);

    eng::Sprite* logo = eng::Sprite::create("graphics/splash_logo.png");
    const float logoWidth = logo->getContentSize().width;
    const float scale = logoWidth > 0 ? width * 0.4f / logoWidth : 1.0f;
    if (scale < 1) logo->setScale(scale); // never enlarged
    logo->setPosition(static_cast<float>(SCREEN_WIDTH / 2), static_cast<float>(SCREEN_HEIGHT / 2));
    logo->setGlobalZOrder(12);
    layer->addChild(logo);
    return layer;
}

void PreloadScene::_load() {
    // In this order: the screen attributes, the platform bridge, the player
    // state, the silent game-services login of a player who signed in
    // before, the shell's ads and the sound (muted at once when the player
    // switched sound off).
    kel::resetScreenAttributes();
    PlatformBridge::init();
    GameState::init();
    if (GameState::hasAutomaticGameServicesLogin()) GameServices::login(false);
    PlatformBridge::controlAds("init", "");
    SoundEngine::init();
    if (!GameState::areSoundsOn()) SoundEngine::setMuted(true);

    // Without a renderer (no view) there is nothing to load or to run.
    const bool canDraw = eng::Application::getInstance().getRenderer() != nullptr;
    if (canDraw) MenuScene::preload();

    // A stored quality of 0 means none was chosen yet: measure this device
    // in a test run, which ends in the menu, instead of going on.
    const float quality = GameState::getGraphicsQuality();
    if (canDraw && quality == 0) {
        eng::Application::getInstance().replaceScene(GameScene::create(true, 0.9f));
        return;
    }
    if (canDraw) GameScene::preload(GameScene::getGfxSetForGraphicsQuality(quality));

    // The splash stays up for the minimum time from the scene's creation,
    // however long the loading took (measured to the fraction of a second,
    // so that it is never cut short by a second boundary).
    const double elapsed = _now() - _startTime;
    const auto delay = static_cast<float>(std::max(0.0, MINIMUM_SPLASH_SECONDS - elapsed));
    runAction(eng::Sequence::create(eng::DelayTime::create(delay), eng::CallFunc::create([this] {
                                        eng::Application::getInstance().replaceScene(_createNextScene());
                                    })));
}

eng::Scene* PreloadScene::_createNextScene() const {
    // The splash hands over to the menu; without a renderer there is nothing
    // to draw, and an empty scene follows.
    if (!eng::Application::getInstance().getRenderer()) return eng::Scene::create();
    return MenuScene::create(false);
}
