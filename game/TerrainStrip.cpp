#include "game/TerrainStrip.h"

#include <algorithm>

#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "game/TerrainMath.h"

TerrainStrip* TerrainStrip::create(const std::string& file) { return eng::createAutoreleased<TerrainStrip>(file); }

TerrainStrip::~TerrainStrip() {
    if (_deepState) _deepState->release();
}

void TerrainStrip::setSurface(std::vector<float> surface, int tilesDown) {
    _surface = std::move(surface);
    _tilesDown = std::max(1, tilesDown);
}

void TerrainStrip::setDeepProgramState(eng::GLProgramState* state) {
    if (state == _deepState) return;
    if (state) state->retain();
    if (_deepState) _deepState->release();
    _deepState = state;
}

void TerrainStrip::draw(eng::Renderer& renderer, const eng::Mat4& m, std::uint32_t flags) {
    const std::size_t columns = _surface.size();
    if (columns == 0 || !_glProgramState || !_deepState || _quadSize.width == 0 || _quadSize.height == 0) {
        eng::Sprite::draw(renderer, m, flags);
        return;
    }
    // Corners as drawn: bottom-left, bottom-right, top-left, top-right; the
    // texture coordinates are tile space, so a point of the strip is the
    // blend of the corners by its tile coordinates.
    const eng::V3F_C4B_T2F* q = getLocalQuad();
    const float tiles = static_cast<float>(terrain::STRIP_TILES), rows = static_cast<float>(_tilesDown);
    std::uint8_t r = _displayedColor.r, g = _displayedColor.g, b = _displayedColor.b;
    const std::uint8_t a = _displayedOpacity;
    auto vertex = [&](float tx, float ty) {
        const float s = tx / tiles, t = ty / rows;
        const float x = (q[2].x + (q[3].x - q[2].x) * s) * (1 - t) + (q[0].x + (q[1].x - q[0].x) * s) * t;
        const float y = (q[2].y + (q[3].y - q[2].y) * s) * (1 - t) + (q[0].y + (q[1].y - q[0].y) * s) * t;
        const float u = (q[2].u + (q[3].u - q[2].u) * s) * (1 - t) + (q[0].u + (q[1].u - q[0].u) * s) * t;
        const float v = (q[2].v + (q[3].v - q[2].v) * s) * (1 - t) + (q[0].v + (q[1].v - q[0].v) * s) * t;
        eng::V3F_C4B_T2F out;
        out.x = m[0][0] * x + m[1][0] * y + m[3][0];
        out.y = m[0][1] * x + m[1][1] * y + m[3][1];
        out.z = m[0][2] * x + m[1][2] * y + m[3][2];
        out.r = r;
        out.g = g;
        out.b = b;
        out.a = a;
        out.u = u;
        out.v = v;
        return out;
    };
    // Vertex columns: the strip's ends, every column centre, and where the
    // band's edges cross the strip's top or bottom between two of them (the
    // clamped edges bend there).
    _band.clear();
    _deep.clear();
    _indices.clear();
    const float width = tiles / static_cast<float>(columns);
    auto addColumn = [&](float tx, float surface) {
        const float top = std::clamp(surface - ABOVE_SURFACE, 0.0f, rows);
        const float middle = std::clamp(surface + SURFACE_BAND, 0.0f, rows);
        _band.push_back(vertex(tx, top));
        _band.push_back(vertex(tx, middle));
        _deep.push_back(vertex(tx, middle));
        _deep.push_back(vertex(tx, rows));
    };
    const float bends[3] = {ABOVE_SURFACE, rows + ABOVE_SURFACE, rows - SURFACE_BAND};
    float lastX = 0, lastSurface = _surface.front();
    addColumn(lastX, lastSurface);
    auto advance = [&](float tx, float surface) {
        // Bends between the last column and this one, in order along x.
        float at[3];
        int n = 0;
        for (const float bend : bends) {
            if ((lastSurface - bend) * (surface - bend) < 0) at[n++] = (bend - lastSurface) / (surface - lastSurface);
        }
        std::sort(at, at + n);
        for (int i = 0; i < n; ++i)
            addColumn(lastX + (tx - lastX) * at[i], lastSurface + (surface - lastSurface) * at[i]);
        addColumn(tx, surface);
        lastX = tx;
        lastSurface = surface;
    };
    for (std::size_t c = 0; c < columns; ++c) advance((static_cast<float>(c) + 0.5f) * width, _surface[c]);
    advance(tiles, _surface.back());
    // Two triangles between each pair of vertex columns (top, bottom each).
    const std::size_t pairs = _band.size() / 2 - 1;
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto k = static_cast<std::uint16_t>(2 * i);
        const std::uint16_t quad[6] = {k,
                                       static_cast<std::uint16_t>(k + 1),
                                       static_cast<std::uint16_t>(k + 2),
                                       static_cast<std::uint16_t>(k + 2),
                                       static_cast<std::uint16_t>(k + 1),
                                       static_cast<std::uint16_t>(k + 3)};
        _indices.insert(_indices.end(), quad, quad + 6);
    }
    // The deep ground is opaque; the band blends its smoothed edge.
    const eng::BlendFunc deepBlend = a == 255 ? eng::BlendFunc::DISABLE : _blend;
    renderer.addTriangles(_globalZOrder, eng::RenderState{_texture, _deepState, deepBlend}, _deep.data(), _deep.size(),
                          _indices.data(), _indices.size());
    renderer.addTriangles(_globalZOrder, eng::RenderState{_texture, _glProgramState, _blend}, _band.data(),
                          _band.size(), _indices.data(), _indices.size());
}
