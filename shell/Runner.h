#pragma once
// The desktop runner: brings SDL and the engine up for the desktop, runs the
// application's frames until it ends, and takes it down again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/Options.h"
#include "shell/Script.h"

namespace eng {
class ApplicationDelegate;
}

namespace shell {

class Autoplay;
class DesktopPlatform;
class Stats;
class DesktopView;
class InputMapper;

class Runner {
public:
    explicit Runner(Options options);
    ~Runner();

    // Runs the application with this delegate; returns the process exit code.
    int run(eng::ApplicationDelegate& delegate);

    // Called at the start of every frame, after input (autoplay, tests).
    void setFrameHook(std::function<void(long frame)> hook) { _frameHook = std::move(hook); }
    InputMapper* getInput() const { return _input.get(); }
    // The desktop end of the platform channel (the phone shell's services).
    DesktopPlatform& getPlatform() const { return *_platform; }
    DesktopView* getView() const { return _view; }
    const Options& getOptions() const { return _options; }
    long getFrame() const { return _frame; }

    static std::string defaultDataDir();
    static std::string defaultAssetsDir();

private:
    bool _setUp();
    void _pollEvents();
    void _runScript();
    void _afterDraw();
    void _tearDown();

    Options _options;
    std::vector<ScriptCommand> _script;
    std::size_t _nextCommand = 0;
    DesktopView* _view = nullptr; // owned by the application
    std::unique_ptr<InputMapper> _input;
    std::unique_ptr<DesktopPlatform> _platform;
    std::function<void(long)> _frameHook;
    std::unique_ptr<Autoplay> _autoplay; // --autoplay
    std::unique_ptr<Stats> _stats;       // --stats
    long _frame = 0;
    bool _sdlUp = false;
    bool _quit = false;
    bool _inBackground = false;
    int _exitCode = 0;
};

} // namespace shell
