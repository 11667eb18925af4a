#pragma once
// The ground strip of a terrain layer: a repeating textured sprite in tile
// space (x 0..12 across, y 0..R down from its top), drawn with the terrain
// shader, which cuts the hill profile out of the layer's data map.
//
// Once it knows the surface of each data-map column (`setSurface`), it draws
// a mesh that follows the surface instead of its whole rectangle: nothing
// above the surface (sky the shader would discard), a band along the
// surface with the full shader (its edge, lip, glow and the creature's
// shadow), and the ground deeper than SURFACE_BAND with the shader's cheap
// variant, opaque. Between two column centres the data map's linear filter
// makes the surface a straight line, so the mesh's vertices sit there and at
// the strip's two ends (where the clamped map holds the edge columns). The
// picture is the one the rectangle gives.
//
// Without a surface or without both program states it draws its rectangle.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sprite/Sprite.h"

namespace eng {
class GLProgramState;
}

class TerrainStrip : public eng::Sprite {
public:
    // Tiles below the surface beyond which the terrain shader shows the plain
    // lit ground (no edge, lip, glow or shadow).
    static constexpr float SURFACE_BAND = 0.5f;
    // Tiles above the surface the band starts at (the edge's smoothing is
    // 0.012 tiles).
    static constexpr float ABOVE_SURFACE = 0.02f;

    static TerrainStrip* create(const std::string& file);

    // The surface depth of every column in tiles below the strip's top, as in
    // the data map; `tilesDown` is R. An empty list draws the rectangle.
    void setSurface(std::vector<float> surface, int tilesDown);
    // The program state of the shader's variant for the deep ground (retained).
    void setDeepProgramState(eng::GLProgramState* state);
    eng::GLProgramState* getDeepProgramState() const { return _deepState; }

    void draw(eng::Renderer& renderer, const eng::Mat4& transform, std::uint32_t flags) override;

    // Use create().
    TerrainStrip() = default;

protected:
    ~TerrainStrip() override;

private:
    std::vector<float> _surface;
    int _tilesDown = 1;
    eng::GLProgramState* _deepState = nullptr; // retained
    std::vector<eng::V3F_C4B_T2F> _band, _deep;
    std::vector<std::uint16_t> _indices;
};
