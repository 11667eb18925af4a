#pragma once
// A small scene of the engine on its own, shown with `--demo engine` (and by
// default until the game has a delegate of its own).

#include "engine/app/ApplicationDelegate.h"

namespace shell {

class EngineDemo : public eng::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

} // namespace shell
