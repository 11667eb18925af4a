#pragma once
// The game's application delegate: brings the game up at launch, passes the
// trips to the background and back on as custom events, and clears the
// process-wide caches when it is destroyed at process end. Going to the
// background and the end wait for the store's writes (kel::Storage::flush);
// the store's notices reach the player as platform messages.

#include "engine/app/ApplicationDelegate.h"

class AppDelegate : public eng::ApplicationDelegate {
public:
    // The application identifier; it also names the storage file.
    static constexpr const char* APPLICATION_ID = "com.velmora.game";
    static constexpr const char* VIEW_TITLE = "Velmora";
    static constexpr const char* EVENT_DID_ENTER_BACKGROUND = "onApplicationDidEnterBackground";
    static constexpr const char* EVENT_WILL_ENTER_FOREGROUND = "onApplicationWillEnterForeground";
    // The LOCALE texts of the store's notices.
    static constexpr const char* TEXT_SAVE_FAILED = "system_save_failed";
    static constexpr const char* TEXT_SAVE_DAMAGED = "system_save_damaged";

    AppDelegate() = default;
    ~AppDelegate() override;

    // RGBA 8888 with a 24-bit depth and an 8-bit stencil buffer.
    eng::GLContextAttrs getGLContextAttrs() const override;
    // Creates the view when there is none, installs the encrypting file
    // utility, starts the toolkit (random seed, screen attributes, storage),
    // loads the texts, picks the largest graphics set and runs the loading
    // scene. False when no view can be made.
    bool applicationDidFinishLaunching() override;
    // Stops the frame loop, dispatches EVENT_DID_ENTER_BACKGROUND, then waits
    // for the store's writes, its listeners' among them.
    void applicationDidEnterBackground() override;
    // Restarts the frame loop, then dispatches EVENT_WILL_ENTER_FOREGROUND.
    void applicationWillEnterForeground() override;
};
