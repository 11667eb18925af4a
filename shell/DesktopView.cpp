#include "shell/DesktopView.h"

#include <cstdio>
#include <cstring>

#include "engine/render/GL.h"

namespace shell {

std::unique_ptr<DesktopView> DesktopView::create(const std::string& title, int width, int height, bool headless,
                                                 const eng::GLContextAttrs& attrs) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!headless) flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    std::unique_ptr<DesktopView> view(new DesktopView());
    view->_headless = headless;
    view->_window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!view->_window) {
        std::fprintf(stderr, "velmora: cannot open a window: %s\n", SDL_GetError());
        return nullptr;
    }
    view->_context = SDL_GL_CreateContext(view->_window);
    if (!view->_context) {
        std::fprintf(stderr, "velmora: cannot create an OpenGL ES 2 context: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(view->_window, view->_context);
    // Windows follow the display's refresh; headless runs go as fast as they can.
    SDL_GL_SetSwapInterval(headless ? 0 : 1);
    return view;
}

DesktopView::~DesktopView() {
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
}

eng::Size DesktopView::getFrameSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void DesktopView::swapBuffers() {
    SDL_ClearError();
    SDL_GL_SwapWindow(_window);
    // The offscreen surface's swap hands the frame to no one, so a software
    // driver would keep every frame's work and buffers queued for as long as
    // the picture stands still (a paused or ended run): the frame is finished
    // here instead.
    if (_headless) eng::GL.Finish();
    // EGL reports a lost context (power events, driver resets) through the
    // failed swap; SDL passes the EGL error name on.
    const char* error = SDL_GetError();
    if (error && std::strstr(error, "CONTEXT_LOST")) {
        std::fprintf(stderr, "velmora: the GL context was lost; making a new one\n");
        if (recreateContext()) _contextRecreated = true;
    }
}

bool DesktopView::recreateContext() {
    if (_context) SDL_GL_DeleteContext(_context);
    _context = SDL_GL_CreateContext(_window);
    if (!_context) {
        std::fprintf(stderr, "velmora: cannot create an OpenGL ES 2 context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(_window, _context);
    SDL_GL_SetSwapInterval(_headless ? 0 : 1);
    return true;
}

int DesktopView::queryDPI() const {
    float ddpi = 0;
    const int display = SDL_GetWindowDisplayIndex(_window);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) {
        return static_cast<int>(ddpi);
    }
    return 0;
}

WindowPresence::Change WindowPresence::onWindowEvent(std::uint8_t event) {
    const bool wasBackground = isInBackground();
    switch (event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: _focused = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: _focused = true; break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: _minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: _minimised = false; break;
    default: return Change::NONE;
    }
    if (isInBackground() == wasBackground) return Change::NONE;
    return isInBackground() ? Change::ENTER_BACKGROUND : Change::ENTER_FOREGROUND;
}

} // namespace shell
