#pragma once
// The desktop view: an SDL2 window with an OpenGL ES 2 context, or the same on
// SDL's offscreen video driver for headless runs (a real EGL context, no
// display needed).

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/app/ApplicationDelegate.h"
#include "engine/platform/View.h"

namespace shell {

class DesktopView : public eng::View {
public:
    // The smallest window the player can make (points, each side).
    static constexpr int MIN_WINDOW_SIZE = 160;

    // Opens the window (or offscreen surface), fullscreen on the desktop's
    // own mode when asked. Returns null with a message on stderr when SDL or
    // GL cannot be brought up.
    static std::unique_ptr<DesktopView> create(const std::string& title, int width, int height, bool headless,
                                               const eng::GLContextAttrs& attrs, bool fullscreen = false);
    // The usable area of the first display (without panels) in window
    // points; 0 × 0 when SDL does not know it.
    static eng::Size usableDisplaySize();
    ~DesktopView() override;

    eng::Size getFrameSize() const override;
    void swapBuffers() override;
    bool hasGLContext() const override { return _context != nullptr; }

    SDL_Window* getWindow() const { return _window; }
    // Fullscreen on the desktop's mode, or back in a window of the size it
    // had before.
    void setFullscreen(bool fullscreen);
    bool isFullscreen() const;
    // The window's size in points when it is not fullscreen (the one it had
    // before, while it is).
    eng::Size getWindowedSize() const;
    // The window's picture (a PNG file); false when it cannot be read.
    bool setIcon(const std::string& pngFile);
    // A mouse event with its position in frame pixels (SDL reports window
    // points, which differ on displays that scale); other events as they are.
    SDL_Event toFramePixels(const SDL_Event& event) const;
    bool isHeadless() const { return _headless; }
    // The display's dots per inch, if SDL knows them.
    int queryDPI() const;

    // Replaces the GL context by a new one (every GL object of the old one is
    // gone); false with a message when no new context can be made. The
    // application must then be told (Application::notifyRendererRecreated).
    bool recreateContext();
    // True once after a swap found the context lost and made a new one.
    bool takeContextRecreated() {
        const bool recreated = _contextRecreated;
        _contextRecreated = false;
        return recreated;
    }

private:
    DesktopView() = default;

    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    bool _headless = false;
    bool _contextRecreated = false;
    eng::Size _windowedSize; // before fullscreen
};

// Whether the player is in the window, told to the application as a phone
// tells an app that the player left it and came back: losing the keyboard
// focus, being minimised or hidden sends it to the background; it comes back
// to the foreground once it has the focus again and is shown. A new window
// counts as in front. Each change is reported once.
class WindowPresence {
public:
    enum class Change { NONE, ENTER_BACKGROUND, ENTER_FOREGROUND };

    // The change that one SDL window event (an SDL_WINDOWEVENT_* code) makes.
    Change onWindowEvent(std::uint8_t event);
    bool isInBackground() const { return !_focused || _minimised; }

private:
    bool _focused = true;
    bool _minimised = false;
};

} // namespace shell
