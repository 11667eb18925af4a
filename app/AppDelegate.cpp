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
#include "kel/Storage.h"
#include "services/PlatformBridge.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"

namespace {

// The player hears of a save that failed or a damaged save kept aside through
// the platform's message; "*" in the text is the kept file's name.
void tellAboutTheStore(kel::Storage::Notice notice, const std::string& path) {
    const bool failed = notice == kel::Storage::Notice::WRITE_FAILED;
    const auto found = LOCALE.find(failed ? AppDelegate::TEXT_SAVE_FAILED : AppDelegate::TEXT_SAVE_DAMAGED);
    if (found == LOCALE.end() || found->second.empty()) return;
    std::string text = found->second;
    if (const std::size_t star = text.find('*'); star != std::string::npos) text.replace(star, 1, path);
    PlatformBridge::showMessage(text);
}

} // namespace

AppDelegate::~AppDelegate() {
    // The last writes of the player's progress reach the disk first.
    kel::Storage::flush();
    kel::Storage::setNoticeHandler(nullptr);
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
    kel::Storage::setNoticeHandler(tellAboutTheStore);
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
    // The process may end without another word while in the background: the
    // writes of the event's listeners (a run's quest progress) are waited for.
    kel::Storage::flush();
}

void AppDelegate::applicationWillEnterForeground() {
    eng::Application& app = eng::Application::getInstance();
    app.startAnimation();
    app.getEventDispatcher().dispatchCustomEvent(EVENT_WILL_ENTER_FOREGROUND);
}
