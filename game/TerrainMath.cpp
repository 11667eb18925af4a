/*
 * Builds a hilly skyline as a list of points and turns it into shaded texel data. A hill's
 * proportions are drawn at random, two Bézier curves make points of them, and the column pass
 * samples those points into depths and normals, which the shading pass combines with the light
 * into two bytes per texel. No state is held here, but the vectors passed in carry results between
 * calls. A partial column update therefore needs an earlier full one, and the first shading pass
 * needs `columnsChanged` set.
 */
#include "game/TerrainMath.h"

#include <algorithm>
#include <cmath>

#include "core/Util.h"

namespace terrain {

namespace {

// The index of the first point that ends the segment holding x, or -1.
// `previous` receives the point before it (a virtual (0, 0) for the first).
int findSegment(const std::vector<eng::Vec2>& points, float x, eng::Vec2& previous) {
    previous = eng::Vec2(0, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const eng::Vec2& q = points[i];
        // A point with the same x as the one before it is passed over, so callers can divide by
        // the difference in x.
        if (q.x != previous.x && q.x >= x) return static_cast<int>(i);
        previous = q;
    }
    return -1;
}

eng::Vec2 normalise(eng::Vec2 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? v / length : eng::Vec2(0, 0);
}

} // namespace

StructureShape structureShape(bool foreground, bool tutorial0, bool tutorial1, bool firstFrame, float w,
                              Uniform uniform) {
    StructureShape shape;
    if (foreground) {
        shape.top = !tutorial0 ? 0.4f * w : w * uniform(tutorial1 ? 0.2f : 0.3f, 0.4f);
        // The inner fifth power keeps most draws near the narrow end: with base 5 the width runs
        // from 2w to 6w, yet a draw of 0.5 gives only about 2.05w.
        shape.width =
            !tutorial0 ? 2.65f * w : w * (1.0f + std::pow(tutorial1 ? 5.0f : 1.5f, std::pow(uniform(0, 1), 5.0f)));
        return shape;
    }
    shape.base = 0.5f * w;
    shape.top = w * uniform(0.75f, (tutorial1 && !firstFrame) ? 2.2f : 1.2f);
    // The second draw happens only for tops above 1.8w, so the number of random draws varies from
    // hill to hill.
    shape.steep = shape.top > 1.8f * w && uniform(0, 1) < 0.7f;
    const float q = uniform(0, 1);
    // The factor 4^(q²) runs from 1 to 4, so a top of 1w gives a width between 2.25w and 5.25w.
    shape.width = shape.steep ? 5.0f * w : 1.25f * shape.top + w * std::pow(4.0f, q * q);
    return shape;
}

std::vector<eng::Vec2> structurePoints(float x0, const StructureShape& shape, float c, bool foreground) {
    // Unit control points, scaled below by width and height. Neighbours of the ends and of the top
    // share their height, so the slope is level there and hills of equal base join without a kink.
    const eng::Vec2 normal[7] = {{0, 0}, {0.25f, 0}, {0.25f, 1}, {c, 1}, {0.75f, 1}, {0.75f, 0}, {1, 0}};
    const eng::Vec2 steep[7] = {{0, 0}, {0.3f, 0}, {0.35f, 1}, {0.6f, 1}, {0.7f, 1}, {0.6f, 0}, {1, 0}};
    const eng::Vec2* unit = shape.steep ? steep : normal;
    eng::Vec2 p[7];
    for (int i = 0; i < 7; ++i)
        p[i] = {x0 + shape.width * unit[i].x, shape.base + (shape.top - shape.base) * unit[i].y};
    const int n = foreground ? 16 : 24;
    const std::vector<eng::Vec2> a = Util::getPointsFromCubicBezier(p[0], p[1], p[2], p[3], n);
    const std::vector<eng::Vec2> b = Util::getPointsFromCubicBezier(p[3], p[4], p[5], p[6], n);
    // Each curve's first point is dropped: x0 should already end the caller's list, and the second
    // curve starts at the top where the first one ends.
    std::vector<eng::Vec2> points(a.begin() + 1, a.end());
    points.insert(points.end(), b.begin() + 1, b.end());
    return points;
}

float heightAt(const std::vector<eng::Vec2>& points, float x) {
    eng::Vec2 previous;
    const int i = findSegment(points, x, previous);
    if (i < 0) return 0;
    const eng::Vec2& q = points[static_cast<std::size_t>(i)];
    return previous.y + (x - previous.x) / (q.x - previous.x) * (q.y - previous.y);
}

eng::Vec2 normalAt(const std::vector<eng::Vec2>& points, float x) {
    eng::Vec2 previous;
    const int i = findSegment(points, x, previous);
    if (i < 0) return {0, 0};
    const eng::Vec2& q = points[static_cast<std::size_t>(i)];
    return {previous.y - q.y, q.x - previous.x};
}

void updateColumns(std::vector<Column>& columns, const std::vector<eng::Vec2>& points, const StripGeometry& strip,
                   float stripX, bool all) {
    const int count = strip.columns;
    columns.resize(static_cast<std::size_t>(count));
    const int perTile = count / STRIP_TILES;
    // Shifts the data by one tile, which fits only if stripX has advanced by one tile width since
    // the last call and the column count is a multiple of 12.
    if (!all) std::move(columns.begin() + perTile, columns.end(), columns.begin());

    const float top = static_cast<float>(strip.tilesDown) * (1.0f - strip.anchorY);
    const float width = static_cast<float>(STRIP_TILES) * strip.tileWidth;
    const float left = stripX - width;
    const float columnWidth = width / static_cast<float>(count);
    // With 96 columns, 8 move out and columns 86 to 95 are redone. That includes the former last
    // column, now at 87, whose normal had been zeroed.
    const int first = all ? 0 : std::max(0, count - (perTile + 2));

    for (int i = first; i < count; ++i) {
        const float x = left + (static_cast<float>(i) + 0.5f) * columnWidth;
        const float y = (!points.empty() && x < points.front().x) ? 1.0f : heightAt(points, x);
        // The clamp keeps h within a byte for fillDataMap; surfaces deeper than about 1.99 tiles
        // all end up at 255.
        columns[static_cast<std::size_t>(i)].h = std::clamp((top - y / strip.tileWidth) * 128.0f, 0.0f, 255.0f);
    }
    auto surfaceY = [&](int i) { return (top - columns[static_cast<std::size_t>(i)].h / 128.0f) * strip.tileWidth; };
    // A separate pass, because each normal reads the depth of the column to its right.
    for (int i = first; i < count; ++i) {
        Column& c = columns[static_cast<std::size_t>(i)];
        if (i == 0 || i == count - 1) {
            c.nx = c.ny = 0;
            continue;
        }
        // Central difference across two columns, turned a quarter. Level ground gives v = (-1, 0)
        // and so the normal (0, -1), which is up, as tile y grows downwards.
        const eng::Vec2 v = normalise(eng::Vec2(-2.0f * columnWidth, surfaceY(i + 1) - surfaceY(i - 1)));
        c.nx = -v.y;
        c.ny = v.x;
    }
}

void fillDataMap(std::vector<std::uint8_t>& bytes, const std::vector<Column>& columns, int rows, int tilesDown,
                 bool columnsChanged, const LightInput& light) {
    const int count = static_cast<int>(columns.size());
    bytes.resize(static_cast<std::size_t>(count * rows * 2));
    const float tiles = static_cast<float>(tilesDown);
    std::size_t index = 0;
    for (int r = rows - 1; r >= 0; --r) {
        const float rowY = tiles * (1.0f - static_cast<float>(r) / static_cast<float>(rows));
        for (int c = 0; c < count; ++c, index += 2) {
            const Column& column = columns[static_cast<std::size_t>(c)];
            if (columnsChanged) bytes[index] = static_cast<std::uint8_t>(column.h);
            const float hy = column.h / 128.0f;
            const float depth = rowY - hy;
            // Luminance is already written at this point, and the loop header still advances
            // `index`.
            if (depth < -0.2f) continue;

            const float x = static_cast<float>(c) / static_cast<float>(count) * static_cast<float>(STRIP_TILES);
            const float s = 0.75f * depth;
            // The sun is held at least 0.2 tiles above the column's surface, so a low sun never
            // lights the ground from below.
            const eng::Vec2 l = normalise(eng::Vec2(light.sunX - x, std::min(light.sunY, hy - 0.2f) - rowY));
            const float nl = std::max(0.0f, column.nx * l.x + column.ny * l.y);
            // Fades out at s = 0.4, about 0.53 tiles deep; the negative values beyond that are
            // dropped in the sum.
            const float direct = 2.0f * (1.0f - 2.5f * s) * nl;
            const float rim = depth / 0.15f < 1.0f ? 1.0f - depth / 0.15f : 0.0f;
            // At the surface facing the sun (nl = 1, s = 0) this is 1.5 + 2 + 1 = 4.5. One tile
            // down with nl = 0 it is 0.5 × 0.75 = 0.375.
            const float sunTerm =
                std::max(0.5f, 1.5f * (nl - s)) * std::min(1.0f, nl + s) + (direct > 0 ? direct : 0.0f) + rim;

            const float d1 = std::hypot(light.firefliesX - x, light.firefliesY - rowY);
            const float f1 = std::clamp(light.firefliesLight - d1, 0.0f, 1.0f);
            // Measured from the surface rather than from the fireflies' height, so firefliesY
            // affects only f1.
            float f2 = 0.8f * light.firefliesLight - std::hypot(light.firefliesX - x, hy - rowY);
            f2 = f2 >= 1.0f ? 0.67f : (f2 > 0 ? 0.67f * f2 : 0.0f);
            const float g = std::clamp(f1 + f2, 0.0f, 1.0f);

            // s is at least -0.15 here, so the fireflies' factor s + 0.2 stays positive and grows
            // with depth.
            const float alpha = (light.sunIntensity * sunTerm + g * (s + 0.2f)) * 64.0f;
            // Clamped first, since converting an out-of-range float to a byte is undefined; light
            // above about 3.98 saturates.
            bytes[index + 1] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
        }
    }
}

} // namespace terrain
