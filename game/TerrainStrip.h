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

    // Where the strip covers the world with opaque ground: the rectangle from
    // world x0 to x1 and from `bottom` up to `top` (world space: the parents'
    // transforms, without rotation). False when it covers no such rectangle,
    // has no surface, or it or a node above it is hidden.
    bool findOpaqueSpan(float x0, float x1, float& bottom, float& top) const;

    void draw(eng::Renderer& renderer, const eng::Mat4& transform, std::uint32_t flags) override;

    // Use create().
    TerrainStrip() = default;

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
    std::vector<eng::V3F_C4B_T2F> _vertices, _deep; // the band's and the deep ground's quads
};
