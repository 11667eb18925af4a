#include "app/AppDelegate.h"

#include "app/Locale.h"
#include "app/PreloadScene.h"
#include "core/Cache.h"
#include "core/FileUtilsCrypt.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "kel/Globals.h"
#include "kel/Init.h"
#include "kel/Screen.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"

AppDelegate::~AppDelegate() {
    Cache::clear();
    SoundEngine::deinit();
    FastLabel::clearCache();
}

eng::GLContextAttrs AppDelegate::getGLContextAttrs() const {
    eng::GLContextAttrs attrs;
    attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    return attrs;
}

bool AppDelegate::applicationDidFinishLaunching() {
    eng::Application& app = eng::Application::getInstance();
    if (!app.getView() && !app.createView(VIEW_TITLE)) return false;

    FileUtilsCrypt::setInstanceAsSharedInstance();
    kel::init(APPLICATION_ID);
    Locale::load(app.getCurrentLanguageCode());
    GFX_DEFAULT_SET = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);

    PreloadScene* scene = PreloadScene::create();
    if (!scene) return false;
    app.runWithScene(scene);
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    eng::Application& app = eng::Application::getInstance();
    app.stopAnimation();
    app.getEventDispatcher().dispatchCustomEvent(EVENT_DID_ENTER_BACKGROUND);
}

void AppDelegate::applicationWillEnterForeground() {
    eng::Application& app = eng::Application::getInstance();
    app.startAnimation();
    app.getEventDispatcher().dispatchCustomEvent(EVENT_WILL_ENTER_FOREGROUND);
}
