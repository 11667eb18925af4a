// The terrain strip's mesh along the surface draws the picture its whole
// rectangle gives with the terrain shader: nothing of the sky, the band
// along the surface with the full shader, the deep ground lit by its vertex
// colours with the default shader, opaque.

#include "support/RenderFixture.h"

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

} // namespace

class TerrainStripDrawing : public RenderTest {};

TEST_F(TerrainStripDrawing, TheMeshAlongTheSurfaceDrawsWhatTheRectangleDraws) {
    const std::string source = terrainShader();
    ASSERT_FALSE(source.empty()) << "the compiled asset tree has data/terrain.frag";
    GLProgram* full = GLProgram::createWithFragmentSource(source);
    ASSERT_NE(full, nullptr);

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
    const int columns = 12, rows = 4, tilesDown = 2;
    const std::uint8_t surfaceBytes[columns] = {0, 20, 64, 128, 200, 250, 255, 96, 140, 10, 180, 60};
    std::vector<std::uint8_t> data;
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
    ASSERT_NE(strip, nullptr);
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
    scene()->addChild(strip);

    drawFrame();
    const std::vector<Rgba> rectangle = readRect(0, 0, FRAME, FRAME);
    EXPECT_EQ(renderer().getDrawCalls(), 1u);

    strip->setDataMap(data, columns, rows, tilesDown);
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
