#pragma once
// The arithmetic of a terrain layer that needs no scene: height and normal
// queries on the point list, the strip's column data and one cycle of the
// data-map worker. TerrainLayer calls these; tests call them directly.
//
// Units: points are layer coordinates; tile space is the ground strip's
// texture space measured in tiles (x 0..12 left to right, y 0..R from the
// strip's top downwards). Pure functions, safe on any thread for data the
// caller owns.

#include <cstdint>
#include <vector>

#include "engine/base/Types.h"

namespace terrain {

// Tiles across the ground strip.
constexpr int STRIP_TILES = 12;

// The surface of one column of the strip: its depth below the strip's top
// (128 per tile, 0..255) and its upward normal in tile space.
struct Column {
    float nx = 0, ny = 0, h = 0;
};

// The light the worker shades the data map with, in tile space.
struct LightInput {
    float sunX = 0, sunY = 0, sunIntensity = 0;
    float firefliesX = 0, firefliesY = 0, firefliesLight = 0;
};

// Height of the polyline at x: walks the points from a virtual (0, 0) and
// interpolates on the first segment whose end has a new x at or beyond x;
// 0 when none qualifies.
float heightAt(const std::vector<eng::Vec2>& points, float x);
// The unnormalised upward normal (a quarter turn counter-clockwise of the
// segment direction) of the same segment; (0, 0) when none qualifies.
eng::Vec2 normalAt(const std::vector<eng::Vec2>& points, float x);

// The shape of one hill: ends at y = base, top at y = top, `width` wide;
// steep ones drop fast on their far side.
struct StructureShape {
    float base = 0, top = 0, width = 0;
    bool steep = false;
};
// Draws a uniform real in [a, b).
using Uniform = float (*)(float a, float b);
// The next hill of a layer with tile width w; tutorial0 and tutorial1: the
// dive and layer-switch tutorials are completed; firstFrame: the layer's
// first update.
StructureShape structureShape(bool foreground, bool tutorial0, bool tutorial1, bool firstFrame, float w,
                              Uniform uniform);
// The points the hill adds after x0 (2 (n − 1) of them, n = 16 on the
// foreground and 24 on the background); `c` is the top's middle control
// point in [0.45, 0.55).
std::vector<eng::Vec2> structurePoints(float x0, const StructureShape& shape, float c, bool foreground);

// The geometry of a strip whose right edge is at stripX (layer units).
struct StripGeometry {
    int columns = 0;     // C
    int rows = 0;        // N
    int tilesDown = 0;   // R
    float anchorY = 0;   // the strip's anchor y (its top is R × (1 − anchorY) tiles above y = 0)
    float tileWidth = 0; // W
};

// Fills the column data for a strip at stripX from the points: every
// column when `all`, otherwise the data first moves C / 12 entries to the
// front and only the last C / 12 + 2 columns are computed anew.
void updateColumns(std::vector<Column>& columns, const std::vector<eng::Vec2>& points, const StripGeometry& strip,
                   float stripX, bool all);

// One worker cycle: fills `bytes` (C × N luminance-alpha texels, the row
// r = N − 1 first, r = 0 last) from the columns and the light. The luminance
// is rewritten only when `columnsChanged`; texels more than 0.2 tiles above
// the surface keep their alpha.
void fillDataMap(std::vector<std::uint8_t>& bytes, const std::vector<Column>& columns, int rows, int tilesDown,
                 bool columnsChanged, const LightInput& light);

} // namespace terrain
