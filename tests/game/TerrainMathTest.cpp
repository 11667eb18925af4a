// The terrain's arithmetic: height and normal queries, hill shapes by
// tutorial progress, the strip's column data and one cycle of the data-map
// worker against texels worked out by hand.

#include <gtest/gtest.h>

#include <vector>

#include "game/TerrainMath.h"

namespace {

using eng::Vec2;

// --- Height and normal queries ---------------------------------------------------------------------

struct HeightCase {
    const char* what;
    float x;
    float height;
    Vec2 normal;
};

// A background-like start: the first point (0, 0), a vertical step to
// (0, 50), a rise to (100, 150), a fall to (200, 50).
const std::vector<Vec2> STEP = {{0, 0}, {0, 50}, {100, 150}, {200, 50}};

class HeightAndNormal : public ::testing::TestWithParam<HeightCase> {};

TEST_P(HeightAndNormal, FollowTheFirstSegmentWithANewXAtOrBeyondTheQuery) {
    const HeightCase& c = GetParam();
    EXPECT_FLOAT_EQ(terrain::heightAt(STEP, c.x), c.height) << c.what;
    const Vec2 n = terrain::normalAt(STEP, c.x);
    EXPECT_FLOAT_EQ(n.x, c.normal.x) << c.what;
    EXPECT_FLOAT_EQ(n.y, c.normal.y) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeightAndNormal,
    ::testing::Values(
        // The vertical step at x = 0 is passed over: the rise starts at (0, 50).
        HeightCase{"at the step", 0, 50, {-100, 100}}, HeightCase{"on the rise", 50, 100, {-100, 100}},
        HeightCase{"at a point", 100, 150, {-100, 100}}, HeightCase{"on the fall", 150, 100, {100, 100}},
        HeightCase{"at the last point", 200, 50, {100, 100}}, HeightCase{"beyond the last point", 201, 0, {0, 0}},
        // Left of the first point: from the virtual (0, 0) to the first point
        // with a new x, here (100, 150) after the step.
        HeightCase{"left of the start", -10, 50 - 10 * 1.0f, {-100, 100}}));

TEST(HeightAndNormal, LeftOfTheFirstKeptPointInterpolatesFromTheOrigin) {
    const std::vector<Vec2> kept = {{400, 80}, {500, 40}};
    EXPECT_FLOAT_EQ(terrain::heightAt(kept, 100), 20) << "between (0, 0) and (400, 80)";
    EXPECT_FLOAT_EQ(terrain::heightAt(kept, 450), 60);
    EXPECT_FLOAT_EQ(terrain::heightAt({}, 10), 0) << "an empty list answers 0";
    EXPECT_EQ(terrain::normalAt({}, 10), Vec2(0, 0));
}

// --- Hill shapes ------------------------------------------------------------------------------------

float lowest(float a, float) { return a; }
float highest(float, float b) { return b - 1e-6f; }

TEST(StructureShape, BeforeTheDiveTutorialEveryForegroundHillIsTheSame) {
    for (terrain::Uniform u : {lowest, highest}) {
        const auto shape = terrain::structureShape(true, false, false, false, 100, u);
        EXPECT_FLOAT_EQ(shape.width, 265);
        EXPECT_FLOAT_EQ(shape.top, 40);
        EXPECT_FLOAT_EQ(shape.base, 0);
        EXPECT_FALSE(shape.steep);
    }
}

struct ShapeRange {
    const char* what;
    bool foreground, tutorial0, tutorial1, firstFrame;
    float topMin, topMax, widthMin, widthMax; // in tile widths, ends included
};

class StructureShapes : public ::testing::TestWithParam<ShapeRange> {};

TEST_P(StructureShapes, StayWithinTheirRanges) {
    const ShapeRange& c = GetParam();
    for (terrain::Uniform u : {lowest, highest}) {
        const auto shape = terrain::structureShape(c.foreground, c.tutorial0, c.tutorial1, c.firstFrame, 100, u);
        EXPECT_GE(shape.top, c.topMin * 100 - 0.01f) << c.what;
        EXPECT_LE(shape.top, c.topMax * 100 + 0.01f) << c.what;
        EXPECT_GE(shape.width, c.widthMin * 100 - 0.01f) << c.what;
        EXPECT_LE(shape.width, c.widthMax * 100 + 0.01f) << c.what;
        EXPECT_FLOAT_EQ(shape.base, c.foreground ? 0 : 50) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StructureShapes,
    ::testing::Values(
        // Foreground after the dive tutorial: mostly about 2 W, up to 6 W.
        ShapeRange{"foreground, both tutorials", true, true, true, false, 0.2f, 0.4f, 2, 6},
        ShapeRange{"foreground, no switch tutorial", true, true, false, false, 0.3f, 0.4f, 2, 2.5f},
        // Background: 0.75 W up to 1.2 W in the first update or before the
        // switch tutorial, up to 2.2 W later; steep ones are 5 W wide.
        ShapeRange{"background, first update", false, true, true, true, 0.75f, 1.2f, 1.25f * 0.75f + 1,
                   1.25f * 1.2f + 4},
        ShapeRange{"background, no switch tutorial", false, true, false, false, 0.75f, 1.2f, 1.25f * 0.75f + 1,
                   1.25f * 1.2f + 4},
        ShapeRange{"background later", false, true, true, false, 0.75f, 2.2f, 1.25f * 0.75f + 1, 1.25f * 2.2f + 4}));

TEST(StructureShape, OnlyBackgroundHillsAbove1_8TilesCanBeSteep) {
    // The highest draw for the height, then the lowest for the steepness
    // test (< 0.7 makes it steep).
    static int call;
    call = 0;
    auto tallAndSteep = [](float a, float b) { return ++call == 1 ? b - 1e-6f : a; };
    const auto steep = terrain::structureShape(false, true, true, false, 100, tallAndSteep);
    EXPECT_TRUE(steep.steep);
    EXPECT_FLOAT_EQ(steep.width, 500);
    call = 0;
    const auto firstUpdate = terrain::structureShape(false, true, true, true, 100, tallAndSteep);
    EXPECT_FALSE(firstUpdate.steep) << "1.2 W is not steep";
}

TEST(StructurePoints, RiseFromTheStartToTheTopAndBackToTheBase) {
    terrain::StructureShape shape{0, 40, 200, false};
    const auto fg = terrain::structurePoints(100, shape, 0.5f, true);
    ASSERT_EQ(fg.size(), 30u);
    EXPECT_EQ(fg.back(), Vec2(300, 0));
    EXPECT_EQ(fg[14], Vec2(200, 40)) << "the middle of the top";
    shape.base = 50;
    EXPECT_EQ(terrain::structurePoints(0, shape, 0.5f, false).size(), 46u);
    for (std::size_t i = 1; i < fg.size(); ++i) EXPECT_GT(fg[i].x, fg[i - 1].x) << "x grows";
}

// --- Column data -------------------------------------------------------------------------------------

terrain::StripGeometry smallStrip() {
    terrain::StripGeometry strip;
    strip.columns = 12; // one column per tile
    strip.rows = 2;
    strip.tilesDown = 2;
    strip.anchorY = 0.5f; // the top one tile above y = 0
    strip.tileWidth = 100;
    return strip;
}

TEST(ColumnData, DepthAndNormalOfEveryColumn) {
    // Ground rising by 0.1 per unit from (0, 0); the strip spans 0..1200.
    const std::vector<Vec2> slope = {{0, 0}, {1200, 120}};
    std::vector<terrain::Column> columns;
    terrain::updateColumns(columns, slope, smallStrip(), 1200, true);
    ASSERT_EQ(columns.size(), 12u);
    // Column i at x = (i + 0.5) × 100, y = 0.1 x, h = (1 − y / 100) × 128.
    EXPECT_NEAR(columns[0].h, 121.6f, 1e-3f);
    EXPECT_NEAR(columns[1].h, 108.8f, 1e-3f);
    EXPECT_NEAR(columns[2].h, 96.0f, 1e-3f);
    // Normals: 0 at both ends; inside, normalise(−200, y(i+1) − y(i−1)) = (−200, 20) turned a quarter.
    EXPECT_EQ(columns[0].nx, 0);
    EXPECT_EQ(columns[11].ny, 0);
    EXPECT_NEAR(columns[1].nx, -0.0995037f, 1e-5f);
    EXPECT_NEAR(columns[1].ny, -0.995037f, 1e-5f) << "up is negative in tile space";
}

TEST(ColumnData, ClampsTheDepthAndGivesColumnsLeftOfTheFirstPointHeightOne) {
    const std::vector<Vec2> points = {{500, 0}, {700, 300}, {1200, 300}};
    std::vector<terrain::Column> columns;
    terrain::updateColumns(columns, points, smallStrip(), 1200, true);
    EXPECT_NEAR(columns[0].h, (1 - 1.0f / 100) * 128, 1e-3f) << "left of the first point: y = 1";
    EXPECT_EQ(columns[11].h, 0) << "a surface above the strip's top clamps to 0";
    const std::vector<Vec2> deep = {{0, -500}, {1200, -500}};
    terrain::updateColumns(columns, deep, smallStrip(), 1200, true);
    EXPECT_EQ(columns[5].h, 255) << "far below clamps to 255";
}

TEST(ColumnData, AShiftByOneTileMovesTheColumnsAndRecomputesTheLastThree) {
    const std::vector<Vec2> slope = {{0, 0}, {2400, 240}};
    std::vector<terrain::Column> columns;
    terrain::updateColumns(columns, slope, smallStrip(), 1200, true);
    std::vector<terrain::Column> shifted = columns;
    shifted[5].h = 7; // marks an entry that must only move
    terrain::updateColumns(shifted, slope, smallStrip(), 1300, false);
    EXPECT_EQ(shifted[4].h, 7) << "entry 5 moved one to the front";
    EXPECT_FLOAT_EQ(shifted[0].h, columns[1].h);
    std::vector<terrain::Column> fresh;
    terrain::updateColumns(fresh, slope, smallStrip(), 1300, true);
    for (int i = 9; i < 12; ++i) {
        EXPECT_FLOAT_EQ(shifted[static_cast<std::size_t>(i)].h, fresh[static_cast<std::size_t>(i)].h) << i;
        EXPECT_FLOAT_EQ(shifted[static_cast<std::size_t>(i)].nx, fresh[static_cast<std::size_t>(i)].nx) << i;
    }
    EXPECT_FLOAT_EQ(shifted[8].nx, columns[9].nx) << "outside the last three the normal only moved";
}

// --- One worker cycle ---------------------------------------------------------------------------------

std::vector<terrain::Column> flatColumns(int count, float h) {
    return std::vector<terrain::Column>(static_cast<std::size_t>(count), terrain::Column{0, -1, h});
}

// The texel of column c in row r (rows are stored from r = N − 1 down).
std::pair<int, int> texel(const std::vector<std::uint8_t>& bytes, int columns, int rows, int c, int r) {
    const std::size_t i = static_cast<std::size_t>(((rows - 1 - r) * columns + c) * 2);
    return {bytes[i], bytes[i + 1]};
}

TEST(DataMapCycle, SunlightOnFlatGroundMatchesTheHandComputedTexels) {
    // Surface one tile down (h = 128) in a 12 × 2 map of a two-tile strip;
    // the sun straight above column 6 at half intensity.
    const auto columns = flatColumns(12, 128);
    terrain::LightInput light;
    light.sunX = 6;
    light.sunY = -10;
    light.sunIntensity = 0.5f;
    std::vector<std::uint8_t> bytes;
    terrain::fillDataMap(bytes, columns, 2, 2, true, light);
    ASSERT_EQ(bytes.size(), 48u);
    // Row r = 1: rowY = 1, depth 0, s = 0, n·l = 1:
    // 1.5 × 1 + 2 × 1 + (1 − 0) = 4.5 → 0.5 × 4.5 × 64 = 144.
    EXPECT_EQ(texel(bytes, 12, 2, 6, 1), std::make_pair(128, 144));
    // Row r = 0: rowY = 2, depth 1, s = 0.75: max(0.5, 0.375) × 1 + 0 + 0 = 0.5 → 16.
    EXPECT_EQ(texel(bytes, 12, 2, 6, 0), std::make_pair(128, 16));
    // The first bytes are the row r = N − 1.
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[13], texel(bytes, 12, 2, 6, 1).second);
}

TEST(DataMapCycle, FirefliesLightTheGroundAroundThem) {
    const auto columns = flatColumns(12, 128);
    terrain::LightInput light; // no sun
    light.firefliesX = 6;
    light.firefliesY = 1;
    light.firefliesLight = 2;
    std::vector<std::uint8_t> bytes;
    terrain::fillDataMap(bytes, columns, 2, 2, true, light);
    // At the fireflies: f1 = 1, f2 = 1.6 ≥ 1 → 0.67, g = 1; alpha = 1 × (0 + 0.2) × 64 = 12.8.
    EXPECT_EQ(texel(bytes, 12, 2, 6, 1).second, 12);
    // Four columns away: f1 = 0, f2 = 1.6 − 4 < 0 → nothing.
    EXPECT_EQ(texel(bytes, 12, 2, 2, 1).second, 0);
}

TEST(DataMapCycle, TexelsHighAboveTheSurfaceKeepTheirLightAndUnchangedColumnsTheirDepth) {
    auto columns = flatColumns(12, 255); // the surface almost two tiles down
    terrain::LightInput light;
    light.sunX = 6;
    light.sunY = -10;
    light.sunIntensity = 1;
    std::vector<std::uint8_t> bytes(48, 77);
    terrain::fillDataMap(bytes, columns, 2, 2, true, light);
    EXPECT_EQ(texel(bytes, 12, 2, 3, 1), std::make_pair(255, 77)) << "depth −0.99: alpha kept, depth written";
    columns = flatColumns(12, 10);
    terrain::fillDataMap(bytes, columns, 2, 2, false, light);
    EXPECT_EQ(texel(bytes, 12, 2, 3, 1).first, 255) << "columns unchanged: the depth stays";
}

} // namespace
