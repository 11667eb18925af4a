// The terrain strip's mesh along the surface draws the picture its whole
// rectangle gives with the terrain shader: nothing of the sky, the band
// along the surface with the full shader, the glow below it with the
// shader's glow-band build, the deep ground lit by its vertex colours with
// the default shader, both opaque. What a strip in front of it covers with
// opaque ground it leaves out.

#include "support/RenderFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
    GLProgram* glow = nullptr; // the glow band's build
    GLProgramState* glowState = nullptr;
    std::vector<std::uint8_t> data;
    static constexpr int columns = 12, rows = 4, tilesDown = 2;
};

constexpr std::uint8_t HILLS[StripSetup::columns] = {0, 20, 64, 128, 200, 250, 255, 96, 140, 10, 180, 60};

StripSetup makeStrip(const std::string& source, const std::uint8_t (&surfaceBytes)[StripSetup::columns] = HILLS) {
    StripSetup setup;
    GLProgram* full = setup.full = GLProgram::createWithFragmentSource(source);
    setup.glow = GLProgram::createWithFragmentSource(TerrainStrip::glowBandSource(source));
    if (!full || !setup.glow) return setup;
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
    GLProgramState* glowState = GLProgramState::create(setup.glow);
    glowState->setUniformVec2("u_numTiles", {static_cast<float>(terrain::STRIP_TILES), static_cast<float>(tilesDown)});
    glowState->setUniformTexture("u_dataMap", dataMap);
    setup.glowState = glowState;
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
    ASSERT_NE(setup.glow, nullptr) << "the shader builds for the glow band";
    ASSERT_NE(setup.strip, nullptr);
    TerrainStrip* strip = setup.strip;
    GLProgram* full = setup.full;
    scene()->addChild(strip);

    drawFrame();
    const std::vector<Rgba> rectangle = readRect(0, 0, FRAME, FRAME);
    EXPECT_EQ(renderer().getDrawCalls(), 1u);

    strip->setDataMap(setup.data, StripSetup::columns, StripSetup::rows, StripSetup::tilesDown);
    // The band reaches as deep as the glow with the full shader, or the glow
    // band below the lip has a program of its own.
    std::vector<Rgba> withoutGlowBand;
    for (const bool glowBand : {false, true}) {
        SCOPED_TRACE(glowBand ? "with the glow band's program" : "the full shader down to the glow's depth");
        strip->setGlowProgramState(glowBand ? setup.glowState : nullptr);
        renderer().setDrawTimingEnabled(true);
        drawFrame();
        renderer().setDrawTimingEnabled(false);
        const std::vector<Rgba> mesh = readRect(0, 0, FRAME, FRAME);
        const std::vector<Renderer::DrawTiming>& draws = renderer().getDrawTimings();
        ASSERT_EQ(draws.size(), glowBand ? 4u : 3u) << "the clear, the deep ground, (the glow band,) the band";
        EXPECT_EQ(draws[1].program, renderer().getDefaultProgramState()->getGLProgram());
        EXPECT_TRUE(draws[1].blend == BlendFunc::DISABLE) << "the deep ground is opaque";
        if (glowBand) {
            EXPECT_EQ(draws[2].program, setup.glow);
            EXPECT_TRUE(draws[2].blend == BlendFunc::DISABLE) << "the glow band is opaque";
        }
        EXPECT_EQ(draws.back().program, full);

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
        // The deep ground's light is interpolated from its vertices: where
        // the gain's limit passes through a cell it may be off by a few
        // levels.
        EXPECT_LE(worst, 3);
        EXPECT_LE(differ, ground_ / 100) << "pixels more than one level apart";
        if (!glowBand) {
            withoutGlowBand = mesh;
            continue;
        }
        // The glow band's build gives the full shader's colours there.
        int apart = 0;
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            if (!mesh[i].near(withoutGlowBand[i], 1)) ++apart;
        }
        EXPECT_EQ(apart, 0) << "pixels more than one level from the full shader's";
    }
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
    // The span over one part, x0 to x1.
    auto spanOver = [strip](float x0, float x1) {
        std::vector<TerrainStrip::Span> spans;
        strip->findOpaqueSpans({x0, x1}, spans);
        return spans.at(0);
    };
    EXPECT_FALSE(spanOver(8, 88).covers) << "no surface yet";
    strip->setDataMap(setup.data, StripSetup::columns, StripSetup::rows, StripSetup::tilesDown);

    // Columns 0 to 3 and the slope to column 4 (20 pixels a tile across, 90
    // a tile down from the top at 220): ground from the strip's bottom up to
    // 0.02 tiles below column 4's surface, 1.5625 tiles down.
    const TerrainStrip::Span covered = spanOver(8, 88);
    ASSERT_TRUE(covered.covers);
    EXPECT_FLOAT_EQ(covered.bottom, 40);
    EXPECT_NEAR(covered.top, 220 - (1.5625f + TerrainStrip::ABOVE_SURFACE) * 90, 0.01f);
    drawFrame();
    const int height = static_cast<int>(covered.top) - 40;
    const std::vector<Rgba> span = readRect(8, 40, 80, height);
    const auto sky = std::count(span.begin(), span.end(), BLACK_PX);
    EXPECT_EQ(sky, 0) << "the span shows only ground";
    EXPECT_FALSE(spanOver(0, 88).covers) << "wider than the strip";
    EXPECT_FALSE(spanOver(8, 248).covers) << "column 6's surface lies at the strip's bottom";
    // Several parts at once, each on its own.
    std::vector<TerrainStrip::Span> parts;
    strip->findOpaqueSpans({0, 8, 88, 248}, parts);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_FALSE(parts[0].covers) << "left of the strip";
    EXPECT_TRUE(parts[1].covers);
    EXPECT_FLOAT_EQ(parts[1].top, covered.top);
    EXPECT_FALSE(parts[2].covers);

    // Hidden, by itself or above it, or translucent: it hides nothing.
    parent->setVisible(false);
    EXPECT_FALSE(spanOver(8, 88).covers);
    parent->setVisible(true);
    strip->setVisible(false);
    EXPECT_FALSE(spanOver(8, 88).covers);
    strip->setVisible(true);
    strip->setOpacity(200);
    EXPECT_FALSE(spanOver(8, 88).covers);
}

// A strip of hills behind a strip of gentle slopes, 20 pixels higher: the
// front strip's opaque ground covers the back strip's below the front's
// surface.
class TerrainStripOcclusion : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        const std::string source = terrainShader();
        ASSERT_FALSE(source.empty()) << "the compiled asset tree has data/terrain.frag";
        back = makeStrip(source);
        front = makeStrip(source, {100, 100, 102, 106, 110, 112, 112, 110, 106, 102, 100, 100});
        ASSERT_NE(back.strip, nullptr);
        ASSERT_NE(front.strip, nullptr);
        for (StripSetup* setup : {&back, &front}) {
            setup->strip->setDataMap(setup->data, StripSetup::columns, StripSetup::rows, StripSetup::tilesDown);
            setup->strip->setGlowProgramState(setup->glowState);
        }
        back.strip->setPosition(8, 60);
        back.strip->setColor({120, 140, 200});
        scene()->addChild(back.strip);
        scene()->addChild(front.strip);
    }

    // The frame, and how many indices the back strip's draw calls took.
    std::vector<Rgba> draw(std::uint32_t& backIndices) {
        renderer().setDrawTimingEnabled(true);
        drawFrame();
        renderer().setDrawTimingEnabled(false);
        const std::vector<Renderer::DrawTiming>& draws = renderer().getDrawTimings();
        backIndices = 0;
        // The clear, then the back strip's calls, then the front strip's:
        // each strip draws as many calls.
        const std::size_t perStrip = (draws.size() - 1) / 2;
        for (std::size_t i = 1; i <= perStrip && i < draws.size(); ++i) backIndices += draws[i].indexCount;
        return readRect(0, 0, FRAME, FRAME);
    }

    StripSetup back, front;
};

TEST_F(TerrainStripOcclusion, WhatTheFrontStripCoversIsLeftOutAndTheFrameStaysTheSame) {
    std::uint32_t allIndices = 0, occludedIndices = 0;
    const std::vector<Rgba> whole = draw(allIndices);
    back.strip->setOccluder(front.strip);
    const std::vector<Rgba> occluded = draw(occludedIndices);
    EXPECT_LT(occludedIndices, allIndices * 3 / 4) << "most of the back strip's deep ground is covered";
    EXPECT_TRUE(occluded == whole) << "the frame is the same";

    // The back strip's cells at other heights against the front's surface,
    // in steps of 3 pixels, from below the front strip's bottom (at 40) up.
    for (int step = 0; step < 28; ++step) {
        const float y = 17.0f + 3.0f * static_cast<float>(step);
        SCOPED_TRACE(y);
        back.strip->setPositionY(y);
        back.strip->setOccluder(nullptr);
        const std::vector<Rgba> expected = draw(allIndices);
        back.strip->setOccluder(front.strip);
        EXPECT_TRUE(draw(occludedIndices) == expected) << "the frame is the same";
        EXPECT_LT(occludedIndices, allIndices);
    }
    back.strip->setPositionY(60);

    // A front strip that is narrower than the back one and starts right of
    // it covers only columns within it.
    front.strip->setScale(160.0f / (16.0f * terrain::STRIP_TILES), 180.0f / (16.0f * StripSetup::tilesDown));
    front.strip->setPositionX(48);
    back.strip->setOccluder(nullptr);
    const std::vector<Rgba> narrowWhole = draw(allIndices);
    back.strip->setOccluder(front.strip);
    const std::vector<Rgba> narrowOccluded = draw(occludedIndices);
    EXPECT_LT(occludedIndices, allIndices);
    EXPECT_TRUE(narrowOccluded == narrowWhole) << "the frame is the same";
}

TEST_F(TerrainStripOcclusion, AFrontStripThatDoesNotCoverHidesNothing) {
    std::uint32_t allIndices = 0, indices = 0;
    back.strip->setOccluder(front.strip);
    Node* elsewhere = Node::create();
    elsewhere->retain();
    const struct {
        const char* what;
        std::function<void()> apply, undo;
    } cases[] = {
        {"hidden", [&] { front.strip->setVisible(false); }, [&] { front.strip->setVisible(true); }},
        {"translucent", [&] { front.strip->setOpacity(200); }, [&] { front.strip->setOpacity(255); }},
        {"in another tree",
         [&] {
             front.strip->retain();
             front.strip->removeFromParent();
             elsewhere->addChild(front.strip);
             front.strip->release();
         },
         [&] {
             front.strip->retain();
             front.strip->removeFromParent();
             scene()->addChild(front.strip);
             front.strip->release();
         }},
    };
    back.strip->setOccluder(nullptr);
    draw(allIndices);
    back.strip->setOccluder(front.strip);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.apply();
        // Without the front strip in the frame, the back strip alone.
        back.strip->setOccluder(nullptr);
        std::uint32_t unused = 0;
        const std::vector<Rgba> alone = draw(unused);
        back.strip->setOccluder(front.strip);
        const std::vector<Rgba> frame = draw(indices);
        EXPECT_TRUE(frame == alone) << "the frame is what it is without the occluder";
        c.undo();
    }
    elsewhere->release();
    // Drawn rotated, the back strip keeps all of its mesh.
    back.strip->setRotation(1);
    back.strip->setOccluder(nullptr);
    const std::vector<Rgba> rotated = draw(allIndices);
    back.strip->setOccluder(front.strip);
    EXPECT_TRUE(draw(indices) == rotated);
    EXPECT_EQ(indices, allIndices);
}
