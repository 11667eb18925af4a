#pragma once
// A small scene of the engine on its own, shown with `--demo engine`: a
// gradient sky, sprites made from raw RGBA data with actions, additive glows,
// outlined labels, a nine-patch frame around a render texture redrawn every
// frame, a clipped strip, and a skeleton (a bird made of generated shapes)
// with particle systems.

#include "engine/app/ApplicationDelegate.h"

namespace shell {

class EngineDemo : public eng::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

} // namespace shell
