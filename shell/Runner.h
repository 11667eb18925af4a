#pragma once
// The desktop runner: brings SDL and the engine up for the desktop, runs the
// application's frames until it ends, and takes it down again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "shell/DesktopView.h"
#include "shell/Options.h"
#include "shell/Script.h"
#include "shell/ShellSettings.h"

namespace eng {
class ApplicationDelegate;
}

namespace shell {

class Autoplay;
class DataLock;
class DesktopPlatform;
class GameControllers;
class DesktopServices;
class Stats;
class InputMapper;
class Overlay;
class UiAutomation;

// Whether a key press toggles fullscreen: F11, or Enter with Alt.
bool isFullscreenToggle(const SDL_Event& event);

class Runner {
public:
    // The exit code when another game holds the data directory (nothing is
    // read or written there then).
    static constexpr int EXIT_DATA_IN_USE = 3;

    explicit Runner(Options options);
    ~Runner();

    // Runs the application with this delegate; returns the process exit code.
    int run(eng::ApplicationDelegate& delegate);

    // Called at the start of every frame, after input (autoplay, tests).
    void setFrameHook(std::function<void(long frame)> hook) { _frameHook = std::move(hook); }
    // Writes this frame as PNG once it is drawn, overlays included (tests).
    void requestScreenshot(const std::string& file) { _requestedScreenshots.push_back(file); }
    InputMapper* getInput() const { return _input.get(); }
    // The game controllers (made when run() starts).
    GameControllers* getControllers() const { return _controllers.get(); }
    // The desktop end of the platform channel (the phone shell's services).
    DesktopPlatform& getPlatform() const { return *_platform; }
    // What the shell draws over the game, and the services that answer the
    // game's platform messages (made when run() starts).
    Overlay& getOverlay() const { return *_overlay; }
    DesktopServices* getServices() const { return _services.get(); }
    DesktopView* getView() const { return _view; }
    // What the screen shows and where its buttons are, as of now.
    UiAutomation getUiAutomation() const;
    // What the script's `press NAME` does (Script.h): a tap on the button of
    // that automation name, its finger lifted at the start of the next frame;
    // one line on stderr instead when it cannot be pressed.
    void press(const std::string& name);
    // What the script's `drag NAME FRACTION` does (Script.h): the slider's
    // handle pressed, moved to that fraction of the range and lifted at the
    // start of the next frame; one line on stderr instead when it cannot be
    // dragged.
    void drag(const std::string& name, float fraction);
    // The same press, made only when the button can be pressed now, and
    // quietly: false (and nothing on stderr) when it cannot (the autoplay).
    bool tryPress(const std::string& name);
    const Options& getOptions() const { return _options; }
    long getFrame() const { return _frame; }

    static std::string defaultDataDir();
    // $VELMORA_ASSETS, else the compiled asset tree found for the program
    // (findAssetsDir of its folder); empty when there is none.
    static std::string defaultAssetsDir();
    // The asset tree of a program in `programDir`: assets/ beside it (a build
    // tree), else the installed tree (share/velmora/ beside its bin/); empty
    // when neither is a folder.
    static std::string findAssetsDir(const std::string& programDir);

private:
    // The window the view opens: its size in points and whether fullscreen.
    struct WindowPlan {
        int width, height;
        bool fullscreen;
    };

    bool _setUp();
    bool _press(const std::string& name, bool quiet);
    void _pollEvents();
    // One event from SDL, or made by the script: window, overlay, then game.
    void _handleEvent(const SDL_Event& event);
    void _handleWindowEvent(std::uint8_t event);
    // The window was closed (or the process asked to end): saves and ends.
    void _close();
    void _runScript();
    void _liftPressFinger();
    void _afterDraw();
    void _writeUiDump(const std::string& file);
    void _startServices();
    void _startControllers();
    // The window settings (ShellSettings) of the data directory: read before
    // the window opens, written when the game ends.
    void _loadShellSettings();
    WindowPlan _planWindow() const;
    void _saveShellSettings();
    void _tearDown();

    Options _options;
    std::vector<ScriptCommand> _script;
    std::size_t _nextCommand = 0;
    DesktopView* _view = nullptr; // owned by the application
    std::unique_ptr<InputMapper> _input;
    // Declared before the platform: its thread calls them until it is joined.
    std::unique_ptr<Overlay> _overlay;
    std::unique_ptr<DesktopServices> _services;
    std::unique_ptr<DesktopPlatform> _platform;
    std::function<void(long)> _frameHook;
    std::vector<std::string> _requestedScreenshots;
    std::unique_ptr<GameControllers> _controllers;
    std::unique_ptr<Autoplay> _autoplay; // --autoplay
    std::unique_ptr<Stats> _stats;       // --stats
    long _frame = 0;
    float _frameDt = 0; // the step of the frame being made
    bool _sdlUp = false;
    bool _quit = false;
    WindowPresence _presence; // windows only: headless runs stay in front
    bool _pressFingerDown = false;
    long _pressFrame = 0;
    eng::Vec2 _pressPoint; // window pixels
    int _exitCode = 0;
    std::unique_ptr<DataLock> _dataLock; // the data directory's, from the set-up on
    std::string _assetsDir;
    std::string _shellSettingsFile; // windows only
    ShellSettings _shellSettings;
};

} // namespace shell
