#pragma once
// The ground strip of a terrain layer: a repeating textured sprite in tile
// space (x 0..12 across, y 0..R down from its top), drawn with the terrain
// shader, which cuts the hill profile out of the layer's data map.
//
// Once it knows the data map (`setDataMap`), it draws a mesh that follows the
// surface instead of its whole rectangle: nothing above the surface (sky the
// shader would discard), a band along the surface with the full shader, and
// the ground below the band as a grid through the data map's texel rows, lit
// by its vertex colours (the gain the shader would work out from the light
// there) with the engine's default shader, opaque. The band reaches as deep
// as the shader's effects do at that place: its lip (LIP_DEPTH), the
// creature's shadow near it (SHADOW_DEPTH, around the program state's
// u_shadowX), the glow of strong light
// (GLOW_DEPTH) in columns with light beyond the gain's limit. Between two
// column centres the data map's linear filter makes the surface a straight
// line, so the mesh's vertices sit there, at the strip's two ends (where the
// clamped map holds the edge columns) and where the band's top meets the
// strip's top. The picture is the one the rectangle gives, but for the deep
// ground's light, which the grid interpolates over two triangles per cell
// instead of bilinearly.
//
// Given a second program state, of the terrain shader built for the glow
// band, it draws the ground from the band's bottom down to the glow's depth
// with that, opaque, and the band with the full shader reaches only as deep
// as the lip and the shadow.
//
// Without a data map or without a program state it draws its rectangle.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sprite/Sprite.h"

class TerrainStrip : public eng::Sprite {
public:
    // Tiles below the surface beyond which the terrain shader's lip, the
    // creature's shadow and the glow of strong light (light over
    // GLOW_LIGHT, 64 per unit) leave the ground as it is.
    static constexpr float LIP_DEPTH = 0.05f;
    static constexpr float SHADOW_DEPTH = 0.1f;
    static constexpr float GLOW_DEPTH = 0.5f;
    static constexpr int GLOW_LIGHT = 102;
    // Tiles across from the shadow's centre beyond which it darkens nothing.
    static constexpr float SHADOW_REACH = 0.6f;
    // Tiles above the surface the band starts at (the edge's smoothing is
    // 0.012 tiles).
    static constexpr float ABOVE_SURFACE = 0.02f;

    static TerrainStrip* create(const std::string& file);

    // The data map's bytes as uploaded (rows bottom first, luminance and
    // alpha per texel: surface depth 128 per tile, light 64 per unit) of
    // `columns` × `rows` texels; `tilesDown` is R. Empty bytes draw the
    // rectangle.
    void setDataMap(const std::vector<std::uint8_t>& bytes, int columns, int rows, int tilesDown);

    // Where the strip covers the world with opaque ground, for each part of
    // the world's x between neighbouring `edges` (ascending): whether it
    // covers the rectangle over that part from `bottom` up to `top` (world
    // space: the parents' transforms, without rotation). None covers when
    // the strip has no surface, is translucent or drawn rotated, or it or a
    // node above it is hidden.
    struct Span {
        bool covers = false;
        float bottom = 0, top = 0;
    };
    void findOpaqueSpans(const std::vector<float>& edges, std::vector<Span>& spans) const;

    // The strip drawn over this one in the same frame and target (retained;
    // null for none): what its opaque ground covers of this strip's mesh
    // is left out, as it would not show.
    void setOccluder(TerrainStrip* front);

    // The terrain shader's source built for the glow band.
    static std::string glowBandSource(const std::string& terrainSource) {
        return "#define GLOW_BAND\n" + terrainSource;
    }
    // The program state for the ground below the lip where strong light
    // glows (retained; null: the band draws it with the full shader).
    void setGlowProgramState(eng::GLProgramState* state);
    eng::GLProgramState* getGlowProgramState() const { return _glowProgramState; }

    void draw(eng::Renderer& renderer, const eng::Mat4& transform, std::uint32_t flags) override;

    // Use create().
    TerrainStrip() = default;

protected:
    ~TerrainStrip() override;

private:
    std::vector<float> _surface; // per column, tiles below the top
    std::vector<float> _gain;    // per texel, rows bottom first: the ground's gain from its light
    std::vector<bool> _glows;    // per column: light beyond GLOW_LIGHT in some row
    int _columns = 0, _rows = 0, _tilesDown = 1;
    // The mesh's vertex columns: tile x, surface depth (tiles below the top)
    // and place in the data map's columns (texels, for the light).
    struct VertexColumn {
        float tx, surface, at;
    };
    // Kept between frames, so that drawing allocates nothing.
    std::vector<VertexColumn> _vertexColumns;
    std::vector<float> _lines, _cuts;
    std::vector<eng::V3F_C4B_T2F> _vertices, _glow, _deep; // the band's, the glow's and the deep ground's quads
    eng::GLProgramState* _glowProgramState = nullptr;
    TerrainStrip* _occluder = nullptr; // retained
    // The top of the opaque ground, world points by x: the occluder's this
    // frame, and this strip's own for findOpaqueSpans (scratch, kept so that
    // neither allocates each frame).
    std::vector<eng::Vec2> _occluderTop;
    mutable std::vector<eng::Vec2> _ownTop;
    // Where the strip covers the world with opaque ground: from `bottom` up
    // to the line through `top` (0.02 tiles below the surface, world points
    // by x) between x `left` and `right`. False without a surface, when it or
    // a node above it is hidden, when it is translucent or drawn rotated.
    // `root` is the topmost node above it.
    bool _findOpaqueGround(std::vector<eng::Vec2>& top, float& left, float& right, float& bottom,
                           const eng::Node*& root) const;
};
