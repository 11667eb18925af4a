#include "game/TerrainStrip.h"

#include <algorithm>
#include <cmath>

#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "game/TerrainMath.h"

namespace {

// The strip's corners as drawn (bottom-left, bottom-right, top-left,
// top-right) give an affine map from tile space (x 0..12, y 0..R down) to
// world space and to texture coordinates.
struct TileMap {
    float ox, oy, oz, xx, xy, xz, yx, yy, yz; // world: origin (tile 0, 0), per tile x, per tile y
    float ou, ov, xu, xv, yu, yv;             // texture coordinates likewise

    TileMap(const eng::V3F_C4B_T2F* q, const eng::Mat4& m, float tiles, float rows) {
        auto world = [&m](const eng::V3F_C4B_T2F& v, float& x, float& y, float& z) {
            x = m[0][0] * v.x + m[1][0] * v.y + m[3][0];
            y = m[0][1] * v.x + m[1][1] * v.y + m[3][1];
            z = m[0][2] * v.x + m[1][2] * v.y + m[3][2];
        };
        float tlx, tly, tlz, trx, try_, trz, blx, bly, blz;
        world(q[2], tlx, tly, tlz);
        world(q[3], trx, try_, trz);
        world(q[0], blx, bly, blz);
        ox = tlx, oy = tly, oz = tlz;
        xx = (trx - tlx) / tiles, xy = (try_ - tly) / tiles, xz = (trz - tlz) / tiles;
        yx = (blx - tlx) / rows, yy = (bly - tly) / rows, yz = (blz - tlz) / rows;
        ou = q[2].u, ov = q[2].v;
        xu = (q[3].u - q[2].u) / tiles, xv = (q[3].v - q[2].v) / tiles;
        yu = (q[0].u - q[2].u) / rows, yv = (q[0].v - q[2].v) / rows;
    }

    void place(eng::V3F_C4B_T2F& out, float tx, float ty) const {
        out.x = ox + xx * tx + yx * ty;
        out.y = oy + xy * tx + yy * ty;
        out.z = oz + xz * tx + yz * ty;
        out.u = ou + xu * tx + yu * ty;
        out.v = ov + xv * tx + yv * ty;
    }
};

// The lowest point over x0..x1 of the line through `points` (by x): the
// lowest end of its segments there, as it is straight between them. False
// when no segment reaches into x0..x1.
bool lowestOver(const std::vector<eng::Vec2>& points, float x0, float x1, float& lowest) {
    auto first =
        std::lower_bound(points.begin(), points.end(), x0, [](const eng::Vec2& p, float x) { return p.x < x; });
    std::size_t i = first == points.begin() ? 0 : static_cast<std::size_t>(first - points.begin()) - 1;
    bool any = false;
    for (; i + 1 < points.size() && points[i].x <= x1; ++i) {
        const float y = std::min(points[i].y, points[i + 1].y);
        lowest = any ? std::min(lowest, y) : y;
        any = true;
    }
    return any;
}

} // namespace

TerrainStrip* TerrainStrip::create(const std::string& file) { return eng::createAutoreleased<TerrainStrip>(file); }

TerrainStrip::~TerrainStrip() {
    if (_glowProgramState) _glowProgramState->release();
    if (_occluder) _occluder->release();
}

void TerrainStrip::setOccluder(TerrainStrip* front) {
    if (front == this || front == _occluder) return;
    if (front) front->retain();
    if (_occluder) _occluder->release();
    _occluder = front;
}

void TerrainStrip::setGlowProgramState(eng::GLProgramState* state) {
    if (state == _glowProgramState) return;
    if (state) state->retain();
    if (_glowProgramState) _glowProgramState->release();
    _glowProgramState = state;
}

void TerrainStrip::setDataMap(const std::vector<std::uint8_t>& bytes, int columns, int rows, int tilesDown) {
    _surface.clear();
    _gain.clear();
    if (columns <= 0 || rows <= 0 || bytes.size() < static_cast<std::size_t>(columns * rows * 2)) return;
    _columns = columns;
    _rows = rows;
    _tilesDown = std::max(1, tilesDown);
    // Every row holds the columns' surface depth.
    _surface.resize(static_cast<std::size_t>(columns));
    for (std::size_t c = 0; c < _surface.size(); ++c) _surface[c] = static_cast<float>(bytes[c * 2]) / 128.0f;
    // Lit ground keeps its colour; unlit ground falls to a half (the terrain
    // shader's gain away from the surface).
    _gain.resize(static_cast<std::size_t>(columns * rows));
    _glows.assign(static_cast<std::size_t>(columns), false);
    for (std::size_t i = 0; i < _gain.size(); ++i) {
        const std::uint8_t byte = bytes[i * 2 + 1];
        const float light = static_cast<float>(byte) / 64.0f;
        _gain[i] = 0.5f + 0.5f * std::clamp(light, 0.0f, 1.6f) / 1.6f;
        if (byte > GLOW_LIGHT) _glows[i % static_cast<std::size_t>(columns)] = true;
    }
}

bool TerrainStrip::_findOpaqueGround(std::vector<eng::Vec2>& top, float& left, float& right, float& bottom,
                                     const eng::Node*& root) const {
    top.clear();
    if (_surface.empty() || _displayedOpacity != 255 || _quadSize.width == 0 || _quadSize.height == 0) return false;
    // Drawn only when every node above it is shown too.
    root = this;
    for (const eng::Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
        root = node;
    }
    const eng::Mat4 m = getNodeToWorldTransform();
    if (m[0][1] != 0 || m[1][0] != 0 || m[0][2] != 0 || m[1][2] != 0) return false;
    const float tiles = static_cast<float>(terrain::STRIP_TILES), rows = static_cast<float>(_tilesDown);
    // The local quad is worked out on demand, hence the cast.
    const TileMap map(const_cast<TerrainStrip*>(this)->getLocalQuad(), m, tiles, rows);
    auto world = [&map](float tx, float ty) {
        eng::V3F_C4B_T2F v;
        map.place(v, tx, ty);
        return eng::Vec2(v.x, v.y);
    };
    // The strip's ground reaches down to its bottom.
    const eng::Vec2 a = world(0, rows), b = world(tiles, 0);
    if (a.y > b.y) return false;
    left = std::min(a.x, b.x);
    right = std::max(a.x, b.x);
    bottom = a.y;
    // The fully covered ground's top: a line ABOVE_SURFACE (0.02 tiles)
    // below the surface, a margin under the 0.012 tiles from which the
    // shader's smoothed edge is fully opaque. The surface is straight
    // between column centres, so its vertices tell.
    const std::size_t columns = _surface.size();
    const float width = tiles / static_cast<float>(columns);
    top.push_back(world(0, std::min(_surface.front() + ABOVE_SURFACE, rows)));
    for (std::size_t c = 0; c <= columns; ++c) {
        const float tx = c < columns ? (static_cast<float>(c) + 0.5f) * width : tiles;
        top.push_back(world(tx, std::min(_surface[std::min(c, columns - 1)] + ABOVE_SURFACE, rows)));
    }
    if (top.front().x > top.back().x) std::reverse(top.begin(), top.end());
    return true;
}

void TerrainStrip::findOpaqueSpans(const std::vector<float>& edges, std::vector<Span>& spans) const {
    spans.assign(edges.empty() ? 0 : edges.size() - 1, Span{});
    float left = 0, right = 0, groundBottom = 0;
    const eng::Node* root = nullptr;
    if (spans.empty() || !_findOpaqueGround(_ownTop, left, right, groundBottom, root)) return;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const float x0 = edges[i], x1 = edges[i + 1];
        float lowest = 0;
        if (left > x0 || right < x1 || !lowestOver(_ownTop, x0, x1, lowest) || lowest <= groundBottom) continue;
        spans[i] = {true, groundBottom, lowest};
    }
}

void TerrainStrip::draw(eng::Renderer& renderer, const eng::Mat4& m, std::uint32_t flags) {
    const std::size_t columns = _surface.size();
    if (columns == 0 || !_glProgramState || _quadSize.width == 0 || _quadSize.height == 0) {
        eng::Sprite::draw(renderer, m, flags);
        return;
    }
    const float tiles = static_cast<float>(terrain::STRIP_TILES), rows = static_cast<float>(_tilesDown);
    const TileMap map(getLocalQuad(), m, tiles, rows);
    const std::uint8_t r = _displayedColor.r, g = _displayedColor.g, b = _displayedColor.b, a = _displayedOpacity;
    const float width = tiles / static_cast<float>(columns);

    // Vertex columns: the ends, the column centres, and where the band's top
    // (0.02 tiles above the surface) meets the strip's top between two of
    // them.
    using Column = VertexColumn;
    std::vector<Column>& vertexColumns = _vertexColumns;
    vertexColumns.clear();
    vertexColumns.push_back({0, _surface.front(), 0});
    for (std::size_t c = 0; c <= columns; ++c) {
        const Column next = c < columns
                                ? Column{(static_cast<float>(c) + 0.5f) * width, _surface[c], static_cast<float>(c)}
                                : Column{tiles, _surface.back(), static_cast<float>(columns - 1)};
        const Column last = vertexColumns.back();
        if ((last.surface - ABOVE_SURFACE) * (next.surface - ABOVE_SURFACE) < 0) {
            const float f = (ABOVE_SURFACE - last.surface) / (next.surface - last.surface);
            vertexColumns.push_back(
                {last.tx + (next.tx - last.tx) * f, ABOVE_SURFACE, last.at + (next.at - last.at) * f});
        }
        vertexColumns.push_back(next);
    }

    // The deep grid's lines: the data map's row centres (tiles down), then
    // the strip's bottom.
    std::vector<float>& lines = _lines;
    lines.clear();
    for (int row = _rows - 1; row >= 0; --row) {
        lines.push_back(rows * (1.0f - (static_cast<float>(row) + 0.5f) / static_cast<float>(_rows)));
    }
    lines.push_back(rows);
    // The light's gain at column position `at` (texels) and tile y.
    auto gainAt = [&](float at, float ty) {
        const float fy =
            std::clamp((1.0f - ty / rows) * static_cast<float>(_rows) - 0.5f, 0.0f, static_cast<float>(_rows - 1));
        const int c0 = static_cast<int>(at), r0 = static_cast<int>(fy);
        const int c1 = std::min(c0 + 1, _columns - 1), r1 = std::min(r0 + 1, _rows - 1);
        const float wx = at - static_cast<float>(c0), wy = fy - static_cast<float>(r0);
        auto texel = [&](int row, int column) { return _gain[static_cast<std::size_t>(row * _columns + column)]; };
        return (texel(r0, c0) * (1 - wx) + texel(r0, c1) * wx) * (1 - wy) +
               (texel(r1, c0) * (1 - wx) + texel(r1, c1) * wx) * wy;
    };
    // Rounded to the nearest level (the gain lies in 0.5..1, the channel in
    // 0..255): no library call.
    auto lit = [&](eng::V3F_C4B_T2F& v, float gain) {
        v.r = static_cast<std::uint8_t>(static_cast<float>(r) * gain + 0.5f);
        v.g = static_cast<std::uint8_t>(static_cast<float>(g) * gain + 0.5f);
        v.b = static_cast<std::uint8_t>(static_cast<float>(b) * gain + 0.5f);
        v.a = a;
    };

    // Per pair of vertex columns: the band from its top down as deep as the
    // shader's effects reach there (the glow's depth in the glow band of its
    // own program, if there is one), and the grid's cells below it (the first
    // one from the slanted bottom above it to the next grid line).
    _vertices.clear();
    _glow.clear();
    _deep.clear();
    std::vector<float>& cuts = _cuts;
    eng::Vec4 shadow(-1);
    _glProgramState->getUniformVec4("u_shadowX", shadow);
    const float shadowX = shadow.x;
    // A vertex of the deep ground, lit by the light there.
    auto deepVertex = [&](const Column& column, float ty) {
        eng::V3F_C4B_T2F v;
        map.place(v, column.tx, ty);
        lit(v, gainAt(column.at, ty));
        return v;
    };
    // What the occluder's opaque ground will cover: this strip unrotated and
    // the occluder shown, opaque and in the same scene.
    float coverLeft = 0, coverRight = 0, coverBottom = 0;
    const eng::Node* coverRoot = nullptr;
    bool occluded = _occluder && m[0][1] == 0 && m[1][0] == 0 && m[0][2] == 0 && m[1][2] == 0 &&
                    _occluder->_findOpaqueGround(_occluderTop, coverLeft, coverRight, coverBottom, coverRoot);
    if (occluded) {
        const eng::Node* root = this;
        while (root->getParent()) root = root->getParent();
        occluded = root == coverRoot;
    }
    // Unrotated, a tile depth is one world height all across.
    auto worldY = [&map](float ty) { return map.oy + map.yy * ty; };
    for (std::size_t i = 0; i + 1 < vertexColumns.size(); ++i) {
        const Column& left = vertexColumns[i];
        const Column& right = vertexColumns[i + 1];
        // The occluder covers the pair's ground between world heights
        // `coverBottom` and `coverTop`.
        float coverTop = 0;
        bool pairCovered = false;
        if (occluded) {
            const float x0 = std::min(map.ox + map.xx * left.tx, map.ox + map.xx * right.tx);
            const float x1 = std::max(map.ox + map.xx * left.tx, map.ox + map.xx * right.tx);
            pairCovered = x0 >= coverLeft && x1 <= coverRight && lowestOver(_occluderTop, x0, x1, coverTop) &&
                          coverTop > coverBottom;
        }
        // Whether the pair's ground from tile depth `shallow` down to `deep`
        // is covered.
        auto covered = [&](float shallow, float deep) {
            if (!pairCovered) return false;
            const float y0 = worldY(shallow), y1 = worldY(deep);
            return std::max(y0, y1) <= coverTop && std::min(y0, y1) >= coverBottom;
        };
        const auto c0 = static_cast<std::size_t>(left.at), c1 = static_cast<std::size_t>(std::ceil(right.at));
        const bool glows = _glows[std::min(c0, columns - 1)] || _glows[std::min(c1, columns - 1)];
        const bool shaded = shadowX >= 0 && right.tx > shadowX - SHADOW_REACH && left.tx < shadowX + SHADOW_REACH;
        const bool glowBand = glows && _glowProgramState;
        const float depth = glows && !glowBand ? GLOW_DEPTH : shaded ? SHADOW_DEPTH : LIP_DEPTH;
        // A bottom past the strip's bottom at one end: the quad goes down to
        // it all along (its clamped bottom would bend in between).
        auto bottoms = [&](float below, float& atLeft, float& atRight) {
            atLeft = left.surface + below, atRight = right.surface + below;
            if (atLeft >= rows || atRight >= rows) atLeft = atRight = rows;
        };
        // The quad of the pair from its top (one value per end) down to its
        // bottom.
        auto addQuad = [&](std::vector<eng::V3F_C4B_T2F>& to, float topLeft, float topRight, float bottomLeft,
                           float bottomRight) {
            if (covered(std::min(topLeft, topRight), std::max(bottomLeft, bottomRight))) return;
            eng::V3F_C4B_T2F quad[4];
            map.place(quad[0], left.tx, bottomLeft);
            map.place(quad[1], right.tx, bottomRight);
            map.place(quad[2], left.tx, topLeft);
            map.place(quad[3], right.tx, topRight);
            for (eng::V3F_C4B_T2F& v : quad) v.r = r, v.g = g, v.b = b, v.a = a;
            to.insert(to.end(), quad, quad + 4);
        };
        float bottomLeft = 0, bottomRight = 0;
        bottoms(depth, bottomLeft, bottomRight);
        const float topLeft = std::clamp(left.surface - ABOVE_SURFACE, 0.0f, rows);
        const float topRight = std::clamp(right.surface - ABOVE_SURFACE, 0.0f, rows);
        addQuad(_vertices, std::min(topLeft, bottomLeft), std::min(topRight, bottomRight), bottomLeft, bottomRight);
        if (bottomLeft >= rows) continue;
        if (glowBand) {
            float glowLeft = 0, glowRight = 0;
            bottoms(GLOW_DEPTH, glowLeft, glowRight);
            addQuad(_glow, bottomLeft, bottomRight, glowLeft, glowRight);
            bottomLeft = glowLeft, bottomRight = glowRight;
            if (bottomLeft >= rows) continue;
        }
        // The deep ground under the band's slanted bottom, split where that
        // crosses grid lines, so that no cell spans a bend of the light.
        cuts.assign(1, 0.0f);
        for (const float line : lines) {
            if ((bottomLeft - line) * (bottomRight - line) < 0)
                cuts.push_back((line - bottomLeft) / (bottomRight - bottomLeft));
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(1.0f);
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            auto at = [&](float f) {
                return Column{left.tx + (right.tx - left.tx) * f, 0, left.at + (right.at - left.at) * f};
            };
            const Column from = at(cuts[k]), to = at(cuts[k + 1]);
            const float topFrom = bottomLeft + (bottomRight - bottomLeft) * cuts[k];
            const float topTo = bottomLeft + (bottomRight - bottomLeft) * cuts[k + 1];
            // Down the cells: each one's top is the bottom of the one above
            // (worked out again below a covered cell).
            float upperFrom = topFrom, upperTo = topTo;
            eng::V3F_C4B_T2F upperLeft{}, upperRight{};
            bool upperKnown = false;
            for (auto line = std::lower_bound(lines.begin(), lines.end(), std::max(topFrom, topTo) - 1e-6f);
                 line != lines.end(); ++line) {
                if (covered(std::min(upperFrom, upperTo), *line)) {
                    upperFrom = upperTo = *line;
                    upperKnown = false;
                    continue;
                }
                if (!upperKnown) {
                    upperLeft = deepVertex(from, upperFrom);
                    upperRight = deepVertex(to, upperTo);
                }
                const eng::V3F_C4B_T2F cell[4] = {deepVertex(from, *line), deepVertex(to, *line), upperLeft,
                                                  upperRight};
                _deep.insert(_deep.end(), cell, cell + 4);
                upperLeft = cell[0];
                upperRight = cell[1];
                upperFrom = upperTo = *line;
                upperKnown = true;
            }
        }
    }
    // The deep ground and the glow band are opaque; the band blends its
    // smoothed edge.
    const eng::BlendFunc deepBlend = a == 255 ? eng::BlendFunc::DISABLE : _blend;
    renderer.addQuads(_globalZOrder, eng::RenderState{_texture, nullptr, deepBlend}, _deep.data(), _deep.size() / 4);
    if (!_glow.empty()) {
        renderer.addQuads(_globalZOrder, eng::RenderState{_texture, _glowProgramState, deepBlend}, _glow.data(),
                          _glow.size() / 4);
    }
    renderer.addQuads(_globalZOrder, eng::RenderState{_texture, _glProgramState, _blend}, _vertices.data(),
                      _vertices.size() / 4);
}
