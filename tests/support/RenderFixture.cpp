#include "support/RenderFixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <ostream>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/render/GL.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "shell/DesktopView.h"
#include "support/TestEnv.h"

// Allocations that the GL driver, its compiler and fontconfig keep for the
// life of the process are theirs, not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLESv2.so\n"
           "leak:libglapi.so\n"
           "leak:swrast_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n"
           "leak:libdrm\n"
           "leak:libSDL2\n";
}

namespace render_test {

namespace {

// Brings SDL up on first use and installs an offscreen view of FRAME × FRAME
// pixels whenever the application has no renderer (a test may have replaced
// the application or its view). Only tests that draw pay for the GL context.
void ensureGLView() {
    static bool sdlUp = false;
    if (!sdlUp) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        // Hold one extra reference to the GL library, so that the driver
        // stays loaded when a test closes the application's view: the leak
        // checker can then still tell the driver's allocations (suppressed
        // below) from ours.
        SDL_GL_LoadLibrary(nullptr);
        sdlUp = true;
    }
    eng::Application& app = eng::Application::getInstance();
    if (!app.getRenderer()) {
        auto view = shell::DesktopView::create("render tests", FRAME, FRAME, true, eng::GLContextAttrs{});
        ASSERT_TRUE(view) << "no offscreen GL ES 2 context";
        app.setView(std::move(view));
    }
    app.setDesignResolutionSize(FRAME, FRAME, eng::ResolutionPolicy::SHOW_ALL);
    ASSERT_NE(app.getRenderer(), nullptr);
}

} // namespace

bool Rgba::near(const Rgba& o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance &&
           std::abs(a - o.a) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

std::vector<Rgba> readRect(int x, int y, int w, int h) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * 4));
    eng::GL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    eng::GL.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<Rgba> out(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    }
    return out;
}

Rgba readPixel(int x, int y) { return readRect(x, y, 1, 1)[0]; }

eng::Texture2D* makeTexture(int w, int h, const std::function<eng::Color4B(int, int)>& fn) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const eng::Color4B c = fn(x, y);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    auto* texture = new eng::Texture2D();
    EXPECT_TRUE(texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, w, h));
    texture->autorelease();
    return texture;
}

void writePng(const std::string& path, int w, int h, const std::function<eng::Color4B(int, int)>& fn) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < w; ++x) {
            const eng::Color4B c = fn(x, y);
            row[x * 4] = c.r;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.b;
            row[x * 4 + 3] = c.a;
        }
    }
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
}

void RenderTest::SetUp() {
    ensureGLView();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    _dir = testing_support::tempDir(std::string(info->test_suite_name()) + "." + info->name());
    eng::FileUtils::getInstance()->setSearchPaths({_dir});
    // Render-texture passes of earlier tests count toward the next frame;
    // close that frame so each test's counters are its own.
    renderer().endFrame();
}

void RenderTest::TearDown() {
    if (_scene) {
        _scene->onExit();
        _scene->cleanup();
        _scene->release();
        _scene = nullptr;
    }
    eng::SpriteFrameCache::getInstance()->removeSpriteFrames();
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::Texture2D::setDefaultAlphaPixelFormat(eng::Texture2D::PixelFormat::AUTO);
    eng::AutoreleasePool::getInstance().drain();
}

eng::Renderer& RenderTest::renderer() { return *eng::Application::getInstance().getRenderer(); }

eng::Scene* RenderTest::scene() {
    if (!_scene) {
        _scene = eng::Scene::create();
        _scene->retain();
        _scene->onEnter();
    }
    return _scene;
}

void RenderTest::drawFrame() {
    eng::Application& app = eng::Application::getInstance();
    eng::View* view = app.getView();
    renderer().beginFrame(view->getFrameSize(), view->getViewport(), app.getDesignResolutionSize());
    scene()->render(renderer());
    renderer().endFrame();
}

} // namespace render_test
