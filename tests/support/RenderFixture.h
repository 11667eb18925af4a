#pragma once
// Headless GL for render tests: SDL on its offscreen driver, a DesktopView of
// 256 × 256 pixels with the design resolution equal to the frame (one design
// unit per pixel), installed as the application's view once per test binary.
// Each test draws a scene into the back buffer and reads pixels back.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Node;
class Renderer;
class Scene;
class Texture2D;
} // namespace eng

namespace render_test {

constexpr int FRAME = 256;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool near(const Rgba& o, int tolerance = 3) const;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// Opaque colours as read back.
inline const Rgba BLACK_PX{0, 0, 0, 255};
inline const Rgba RED_PX{255, 0, 0, 255};
inline const Rgba GREEN_PX{0, 255, 0, 255};
inline const Rgba BLUE_PX{0, 0, 255, 255};
inline const Rgba WHITE_PX{255, 255, 255, 255};

// Pixel (x, y) of the current framebuffer, origin lower left.
Rgba readPixel(int x, int y);
// Pixels of a rectangle, rows bottom up.
std::vector<Rgba> readRect(int x, int y, int w, int h);

// A texture whose pixel (x, y) (origin top left, like an image) is fn(x, y).
eng::Texture2D* makeTexture(int w, int h, const std::function<eng::Color4B(int x, int y)>& fn);
// Writes an RGBA PNG with the same convention.
void writePng(const std::string& path, int w, int h, const std::function<eng::Color4B(int x, int y)>& fn);

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    eng::Renderer& renderer();
    // A fresh scene of the frame's size, running.
    eng::Scene* scene();
    // Draws the scene as a frame does (without presenting it).
    void drawFrame();
    // The asset folder of this test (search path added).
    const std::string& dir() const { return _dir; }

private:
    eng::Scene* _scene = nullptr;
    std::string _dir;
};

} // namespace render_test
