#pragma once
// Sprite sheets: frames rasterised per graphics set, trimmed, packed into
// square power-of-two pages of at most 2048 x 2048 with the guillotine
// packer, and written as page PNGs with plists in the engine's sheet format.

#include <string>
#include <vector>

#include "tools/assetc/Image.h"

namespace assetc {

class Outputs;

struct Frame {
    std::string name;
    Image image;         // the trimmed pixels
    int sourceWidth = 0; // untrimmed size
    int sourceHeight = 0;
    double offsetX = 0; // trimmed centre minus untrimmed centre, y up
    double offsetY = 0;
};

// Trims transparent margins (unless `trim` is false) and records the
// untrimmed size and the offset.
Frame makeFrame(const std::string& name, Image image, bool trim);

struct PlacedFrame {
    const Frame* frame;
    int page;
    int x, y; // top left in the page
};

struct PackResult {
    std::vector<int> pageSizes; // square pages
    std::vector<PlacedFrame> placed;
};

// Packs frames into as few pages as it can; each page gets the smallest
// power-of-two size (at least 64) that holds what goes on it. Frames larger
// than a page are an error naming the frame.
PackResult packFrames(const std::vector<Frame>& frames, int maxPage, int padding, const std::string& sheetName);

// Writes "<base>_<i>.png" and "<base>_<i>.plist" for each page (base e.g.
// "graphics/q3/spritesheet_ingame"); with `single` the names are "<base>.png"
// and "<base><plistSuffix>" (skeleton atlases).
void writeSheet(const std::vector<Frame>& frames, const std::string& base, bool single, const std::string& plistSuffix,
                Outputs& outputs);

} // namespace assetc
