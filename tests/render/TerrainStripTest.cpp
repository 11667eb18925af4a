// The terrain strip's mesh along the surface draws the picture its whole
// rectangle gives with the terrain shader: nothing of the sky, the band
// along the surface with the full shader, the deep ground lit by its vertex
// colours with the default shader, opaque.

#include "support/RenderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "game/TerrainMath.h"
#include "game/TerrainStrip.h"

using namespace eng;
using namespace render_test;

namespace {

std::string terrainShader() {
    const char* root = std::getenv("VELMORA_ASSETS");
    std::ifstream in(std::filesystem::path(root ? root : "build/assets") / "data" / "terrain.frag");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A strip of 12 × 2 tiles drawn with the terrain shader over a ground
// pattern that shows every texel, 240 × 180 pixels at (8, 40) in the frame,
// and the data map it is given.
struct StripSetup {
    TerrainStrip* strip = nullptr;
    GLProgram* full = nullptr;
    std::vector<std::uint8_t> data;
    static constexpr int columns = 12, rows = 4, tilesDown = 2;
};

StripSetup makeStrip(const std::string& source) {
    StripSetup setup;
    GLProgram* full = setup.full = GLProgram::createWithFragmentSource(source);
    if (!full) return setup;
    // Ground: a pattern that shows every texel; repeating.
    Texture2D* ground = makeTexture(16, 16, [](int x, int y) {
        return Color4B(static_cast<std::uint8_t>(80 + x * 10), static_cast<std::uint8_t>(60 + y * 9), 90, 255);
    });
    TexParams repeat;
    repeat.wrapS = repeat.wrapT = TEX_REPEAT;
    ground->setTexParameters(repeat);
    // Data map: 12 columns, 2 tiles down in 4 rows. Surfaces from the strip's
    // top (0) to within the band's reach of its bottom (past 1.5 tiles); the
    // light a smooth slope (as the sun's and the fireflies' are) from dim
    // ground past the gain's limit (1.6 units) to the glow near the surface.
    const int columns = StripSetup::columns, rows = StripSetup::rows, tilesDown = StripSetup::tilesDown;
    const std::uint8_t surfaceBytes[columns] = {0, 20, 64, 128, 200, 250, 255, 96, 140, 10, 180, 60};
    std::vector<std::uint8_t>& data = setup.data;
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) {
            data.push_back(surfaceBytes[c]);
            data.push_back(static_cast<std::uint8_t>(30 + 8 * c + 12 * row));
        }
    }
    auto* dataMap = new Texture2D();
    dataMap->initWithData(data.data(), data.size(), Texture2D::PixelFormat::LA88, columns, rows);
    dataMap->autorelease();

    auto* strip = createAutoreleased<TerrainStrip>(ground, Rect(0, 0, 16.0f * terrain::STRIP_TILES, 16.0f * tilesDown));
    if (!strip) return setup;
    GLProgramState* state = GLProgramState::create(full);
    state->setUniformVec2("u_numTiles", {static_cast<float>(terrain::STRIP_TILES), static_cast<float>(tilesDown)});
    state->setUniformTexture("u_dataMap", dataMap);
    state->setUniformFloat("u_shadowX", 5.2f);
    state->setUniformFloat("u_shadowIntensity", 0.8f);
    strip->setGLProgramState(state);
    strip->setAnchorPoint({0, 0});
    strip->setPosition(8, 40);
    strip->setScale(240.0f / (16.0f * terrain::STRIP_TILES), 180.0f / (16.0f * tilesDown));
    strip->setColor({220, 230, 250});
    setup.strip = strip;
    return setup;
}

} // namespace

class TerrainStripDrawing : public RenderTest {};

TEST_F(TerrainStripDrawing, TheMeshAlongTheSurfaceDrawsWhatTheRectangleDraws) {
    const std::string source = terrainShader();
    ASSERT_FALSE(source.empty()) << "the compiled asset tree has data/terrain.frag";
    StripSetup setup = makeStrip(source);
    ASSERT_NE(setup.full, nullptr);
    ASSERT_NE(setup.strip, nullptr);
    TerrainStrip* strip = setup.strip;
    GLProgram* full = setup.full;
    scene()->addChild(strip);

    drawFrame();
    const std::vector<Rgba> rectangle = readRect(0, 0, FRAME, FRAME);
    EXPECT_EQ(renderer().getDrawCalls(), 1u);

    strip->setDataMap(setup.data, StripSetup::columns, StripSetup::rows, StripSetup::tilesDown);
    renderer().setDrawTimingEnabled(true);
    drawFrame();
    renderer().setDrawTimingEnabled(false);
    const std::vector<Rgba> mesh = readRect(0, 0, FRAME, FRAME);
    const std::vector<Renderer::DrawTiming>& draws = renderer().getDrawTimings();
    ASSERT_EQ(draws.size(), 3u) << "the clear, the deep ground and the band";
    EXPECT_EQ(draws[1].program, renderer().getDefaultProgramState()->getGLProgram());
    EXPECT_TRUE(draws[1].blend == BlendFunc::DISABLE) << "the deep ground is opaque";
    EXPECT_EQ(draws[2].program, full);

    int ground_ = 0, differ = 0, worst = 0;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        if (rectangle[i] != BLACK_PX) ++ground_;
        const int d = std::max({std::abs(mesh[i].r - rectangle[i].r), std::abs(mesh[i].g - rectangle[i].g),
                                std::abs(mesh[i].b - rectangle[i].b)});
        worst = std::max(worst, d);
        if (d > 1) ++differ;
    }
    EXPECT_GT(ground_, 240 * 180 / 4) << "the strip shows ground";
    EXPECT_LT(ground_, 240 * 180) << "and sky above its surface";
    // The deep ground's light is interpolated from its vertices: where the
    // gain's limit passes through a cell it may be off by a few levels.
    EXPECT_LE(worst, 3);
    EXPECT_LE(differ, ground_ / 100) << "pixels more than one level apart";
}

TEST_F(TerrainStripDrawing, ItsOpaqueSpanIsGroundInThePictureAndGoesWithItsVisibility) {
    const std::string source = terrainShader();
    ASSERT_FALSE(source.empty()) << "the compiled asset tree has data/terrain.frag";
    StripSetup setup = makeStrip(source);
    ASSERT_NE(setup.strip, nullptr);
    TerrainStrip* strip = setup.strip;
    Node* parent = Node::create();
    parent->addChild(strip);
    scene()->addChild(parent);
    float bottom = 0, top = 0;
    EXPECT_FALSE(strip->findOpaqueSpan(8, 88, bottom, top)) << "no surface yet";
    strip->setDataMap(setup.data, StripSetup::columns, StripSetup::rows, StripSetup::tilesDown);

    // Columns 0 to 3 and the slope to column 4 (20 pixels a tile across, 90
    // a tile down from the top at 220): ground from the strip's bottom up to
    // 0.02 tiles below column 4's surface, 1.5625 tiles down.
    ASSERT_TRUE(strip->findOpaqueSpan(8, 88, bottom, top));
    EXPECT_FLOAT_EQ(bottom, 40);
    EXPECT_NEAR(top, 220 - (1.5625f + TerrainStrip::ABOVE_SURFACE) * 90, 0.01f);
    drawFrame();
    const int height = static_cast<int>(top) - 40;
    const std::vector<Rgba> span = readRect(8, 40, 80, height);
    const auto sky = std::count(span.begin(), span.end(), BLACK_PX);
    EXPECT_EQ(sky, 0) << "the span shows only ground";
    EXPECT_FALSE(strip->findOpaqueSpan(0, 88, bottom, top)) << "wider than the strip";
    EXPECT_FALSE(strip->findOpaqueSpan(8, 248, bottom, top)) << "column 6's surface lies at the strip's bottom";

    // Hidden, by itself or above it, or translucent: it hides nothing.
    parent->setVisible(false);
    EXPECT_FALSE(strip->findOpaqueSpan(8, 88, bottom, top));
    parent->setVisible(true);
    strip->setVisible(false);
    EXPECT_FALSE(strip->findOpaqueSpan(8, 88, bottom, top));
    strip->setVisible(true);
    strip->setOpacity(200);
    EXPECT_FALSE(strip->findOpaqueSpan(8, 88, bottom, top));
}
