#pragma once
// The game's side of the application: the engine calls these at launch, when
// the app goes to the background or returns, and destroys the delegate at the
// end of the process.

namespace eng {

// Bits of the GL context the game asks for.
struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 8;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Asked before the view is created; the default asks for RGBA8888, a 24-bit
    // depth and an 8-bit stencil buffer.
    virtual GLContextAttrs getGLContextAttrs() const { return {}; }
    // The application has launched: build the first scene. False ends it.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
};

} // namespace eng
