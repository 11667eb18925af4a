#pragma once
// The placement record of one item type: where its last item stands and which
// terrain layer receives the next one.

struct TerrainObjectData {
    float position = 0;     // metres: the last item of the type (also one skipped)
    bool foreground = true; // the layer of the next item
};
