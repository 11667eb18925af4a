#pragma once
// Guillotine rectangle packing: places integer rectangles into a fixed-size bin
// without overlap. Each placement takes one free rectangle, puts the new
// rectangle into its corner with the smallest coordinates and cuts the
// L-shaped remainder with one straight line into at most two free rectangles.
//
// Pure computation on plain integers: no engine dependency, no allocation
// beyond the two rectangle lists, not thread-safe (one packer per thread).
// Used by the glyph atlas (one packer per page) and by the asset compiler's
// sprite-sheet packing.

#include <cstdint>
#include <vector>

namespace rbp {

struct RectSize {
    int32_t width = 0;
    int32_t height = 0;
};

// x and y are the corner with the smallest coordinates.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// True when the size fits into the rectangle upright or turned by 90 degrees.
bool Fits(const RectSize& size, const Rect& rect);
// True when the size matches the rectangle exactly, upright or turned.
bool FitsPerfectly(const RectSize& size, const Rect& rect);

class GuillotineBinPack {
public:
    // How a free rectangle is chosen; lower scores win.
    enum FreeRectChoiceHeuristic : int32_t {
        BEST_AREA_FIT = 0,
        BEST_SHORT_SIDE_FIT = 1,
        BEST_LONG_SIDE_FIT = 2,
        WORST_AREA_FIT = 3,
        WORST_SHORT_SIDE_FIT = 4,
        WORST_LONG_SIDE_FIT = 5,
    };

    // How the remainder of a free rectangle is cut after a placement.
    enum GuillotineSplitHeuristic : int32_t {
        SPLIT_SHORTER_LEFTOVER = 0,
        SPLIT_LONGER_LEFTOVER = 1,
        SPLIT_MIN_AREA = 2,
        SPLIT_MAX_AREA = 3,
        SPLIT_SHORTER_AXIS = 4,
        SPLIT_LONGER_AXIS = 5,
    };

    // An empty 0 x 0 bin.
    GuillotineBinPack() = default;
    GuillotineBinPack(int32_t width, int32_t height);

    // Starts over with an empty bin of this size: no used rectangles, one free
    // rectangle covering the bin.
    void Init(int32_t width, int32_t height);

    // Places one rectangle upright (never turned). Returns the placement, or a
    // rectangle with all fields 0 when it fits nowhere; the packer is then
    // unchanged.
    Rect Insert(int32_t width, int32_t height, bool merge, FreeRectChoiceHeuristic rectChoice,
                GuillotineSplitHeuristic splitMethod);

    // Places as many of the sizes as fit, turning a size by 90 degrees where
    // that fits better. Placed sizes are removed from `rects`; the placements
    // are appended to the used rectangles (read them with getUsedRectangles).
    void Insert(std::vector<RectSize>& rects, bool merge, FreeRectChoiceHeuristic rectChoice,
                GuillotineSplitHeuristic splitMethod);

    // Used area divided by the bin's area (0 for an empty bin).
    float Occupancy() const;

    // Joins pairs of free rectangles that share a whole side.
    void MergeFreeList();

    int32_t getBinWidth() const { return _binWidth; }
    int32_t getBinHeight() const { return _binHeight; }
    // In placement order.
    const std::vector<Rect>& getUsedRectangles() const { return _usedRectangles; }
    // In the order the tie-breaks follow.
    const std::vector<Rect>& getFreeRectangles() const { return _freeRectangles; }

    // The heuristic's score of placing width x height into freeRect; the largest
    // int32 for an unknown heuristic (never chosen).
    static int32_t ScoreByHeuristic(int32_t width, int32_t height, const Rect& freeRect,
                                    FreeRectChoiceHeuristic rectChoice);

    // The best upright position for width x height and the index of the chosen
    // free rectangle (-1 and an all-zero rectangle when nothing fits).
    Rect FindPositionForNewNode(int32_t width, int32_t height, FreeRectChoiceHeuristic rectChoice,
                                int32_t* nodeIndex) const;

    // Cuts what is left of freeRect after placing placedRect into it, by the
    // split rule; the pieces are appended to the free list. freeRect may be an
    // element of the free list.
    void SplitFreeRectByHeuristic(const Rect& freeRect, const Rect& placedRect, GuillotineSplitHeuristic method);
    void SplitFreeRectAlongAxis(const Rect& freeRect, const Rect& placedRect, bool splitHorizontal);

private:
    static int32_t ScoreBestAreaFit(int32_t width, int32_t height, const Rect& freeRect);
    static int32_t ScoreBestShortSideFit(int32_t width, int32_t height, const Rect& freeRect);
    static int32_t ScoreBestLongSideFit(int32_t width, int32_t height, const Rect& freeRect);
    static int32_t ScoreWorstAreaFit(int32_t width, int32_t height, const Rect& freeRect);
    static int32_t ScoreWorstShortSideFit(int32_t width, int32_t height, const Rect& freeRect);
    static int32_t ScoreWorstLongSideFit(int32_t width, int32_t height, const Rect& freeRect);

    int32_t _binWidth = 0;
    int32_t _binHeight = 0;
    std::vector<Rect> _usedRectangles;
    std::vector<Rect> _freeRectangles;
};

} // namespace rbp
