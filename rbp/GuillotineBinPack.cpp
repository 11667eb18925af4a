/*
 * Packs rectangles into one fixed-size bin by guillotine cuts: each placement goes into the corner
 * of a free rectangle, and the L-shaped rest is cut straight into at most two new free rectangles.
 * Init starts with the whole bin as the single free rectangle and can be called again to empty it.
 * Both Insert forms choose a free rectangle by the lowest score, split it, drop it from the free
 * list, optionally merge neighbours and record the placement as used. The one-rectangle form keeps
 * the given orientation, while the list form may turn rectangles by 90 degrees. Occupancy reads
 * the used list alone.
 */
#include "rbp/GuillotineBinPack.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace rbp {

namespace {
// Scores are minimised, so the largest value doubles as "nothing fits yet".
constexpr int32_t MAX_SCORE = std::numeric_limits<int32_t>::max();
// Marks an exact fit in the list Insert; no later candidate can be lower, which ends the search.
constexpr int32_t MIN_SCORE = std::numeric_limits<int32_t>::min();
} // namespace

// Either orientation counts: 20x50 fits a 60x30 rectangle because turned it needs 50 <= 60 and 20
// <= 30.
bool Fits(const RectSize& size, const Rect& rect) {
    return (size.width <= rect.width && size.height <= rect.height) ||
           (size.height <= rect.width && size.width <= rect.height);
}

bool FitsPerfectly(const RectSize& size, const Rect& rect) {
    return (size.width == rect.width && size.height == rect.height) ||
           (size.height == rect.width && size.width == rect.height);
}

GuillotineBinPack::GuillotineBinPack(int32_t width, int32_t height) { Init(width, height); }

void GuillotineBinPack::Init(int32_t width, int32_t height) {
    _binWidth = width;
    _binHeight = height;
    _usedRectangles.clear();
    _freeRectangles.clear();
    _freeRectangles.push_back(Rect{0, 0, width, height});
}

// Places the rectangle upright only. When nothing fits, the result is an all-zero Rect and neither
// list changes.
Rect GuillotineBinPack::Insert(int32_t width, int32_t height, bool merge, FreeRectChoiceHeuristic rectChoice,
                               GuillotineSplitHeuristic splitMethod) {
    int32_t freeNodeIndex = -1;
    const Rect newRect = FindPositionForNewNode(width, height, rectChoice, &freeNodeIndex);
    // Zero height is the failure signal, and the index is then -1, so this must return before the
    // free list is indexed. A request of zero height also ends here and is never recorded as used.
    if (newRect.height == 0) return newRect;

    SplitFreeRectByHeuristic(_freeRectangles[freeNodeIndex], newRect, splitMethod);
    // The split only appends to the list, so the index still names the consumed rectangle. Erasing
    // it before the split would leave the wrong rectangle to be cut.
    _freeRectangles.erase(_freeRectangles.begin() + freeNodeIndex);
    if (merge) MergeFreeList();
    _usedRectangles.push_back(newRect);
    return newRect;
}

// Greedy over the whole list: each round scores every remaining size against every free rectangle
// and places the best pair, so the input order decides only ties. Placed sizes are erased from
// rects; whatever is left on return did not fit. The used list grows in placement order, not in
// input order.
void GuillotineBinPack::Insert(std::vector<RectSize>& rects, bool merge, FreeRectChoiceHeuristic rectChoice,
                               GuillotineSplitHeuristic splitMethod) {
    while (!rects.empty()) {
        int32_t bestFreeRect = -1;
        int32_t bestRect = -1;
        bool bestFlipped = false;
        int32_t bestScore = MAX_SCORE;

        // An exact fit breaks only the inner loop; the score test here stops the outer one.
        for (size_t i = 0; i < _freeRectangles.size() && bestScore != MIN_SCORE; ++i) {
            const Rect& free = _freeRectangles[i];
            for (size_t j = 0; j < rects.size(); ++j) {
                const RectSize& size = rects[j];
                if (size.width == free.width && size.height == free.height) {
                    bestFreeRect = int32_t(i), bestRect = int32_t(j), bestFlipped = false, bestScore = MIN_SCORE;
                    break;
                }
                if (size.height == free.width && size.width == free.height) {
                    bestFreeRect = int32_t(i), bestRect = int32_t(j), bestFlipped = true, bestScore = MIN_SCORE;
                    break;
                }
                if (size.width <= free.width && size.height <= free.height) {
                    const int32_t score = ScoreByHeuristic(size.width, size.height, free, rectChoice);
                    if (score < bestScore) {
                        bestFreeRect = int32_t(i), bestRect = int32_t(j), bestFlipped = false, bestScore = score;
                    }
                } else if (size.height <= free.width && size.width <= free.height) {
                    // The turned orientation is scored only when the upright one does not fit,
                    // with width and height swapped to match.
                    const int32_t score = ScoreByHeuristic(size.height, size.width, free, rectChoice);
                    if (score < bestScore) {
                        bestFreeRect = int32_t(i), bestRect = int32_t(j), bestFlipped = true, bestScore = score;
                    }
                }
            }
        }

        // No remaining size fits any free rectangle, and further rounds would change nothing.
        // Otherwise a round removes one size, so the loop ends.
        if (bestScore == MAX_SCORE) return;

        const Rect& free = _freeRectangles[bestFreeRect];
        // Built as a value before the lists change, since both the free rectangle and the size are
        // erased below.
        Rect newNode{free.x, free.y, rects[bestRect].width, rects[bestRect].height};
        if (bestFlipped) std::swap(newNode.width, newNode.height);

        SplitFreeRectByHeuristic(free, newNode, splitMethod);
        _freeRectangles.erase(_freeRectangles.begin() + bestFreeRect);
        rects.erase(rects.begin() + bestRect);
        if (merge) MergeFreeList();
        _usedRectangles.push_back(newNode);
    }
}

// Used area divided by bin area, so a 50x40 placement in a 100x100 bin gives 0.2.
float GuillotineBinPack::Occupancy() const {
    // An empty bin has nothing to occupy; dividing by its zero area would give NaN.
    if (_binWidth <= 0 || _binHeight <= 0) return 0.0f;
    uint32_t usedSurfaceArea = 0;
    for (const Rect& rect : _usedRectangles) usedSurfaceArea += uint32_t(rect.width) * uint32_t(rect.height);
    return float(usedSurfaceArea) / (float(_binWidth) * float(_binHeight));
}

// Lower is better for every heuristic. The caller must have checked that the size fits, because
// the side scores use absolute differences and would hide an overhang.
int32_t GuillotineBinPack::ScoreByHeuristic(int32_t width, int32_t height, const Rect& freeRect,
                                            FreeRectChoiceHeuristic rectChoice) {
    switch (rectChoice) {
    case BEST_AREA_FIT: return ScoreBestAreaFit(width, height, freeRect);
    case BEST_SHORT_SIDE_FIT: return ScoreBestShortSideFit(width, height, freeRect);
    case BEST_LONG_SIDE_FIT: return ScoreBestLongSideFit(width, height, freeRect);
    case WORST_AREA_FIT: return ScoreWorstAreaFit(width, height, freeRect);
    case WORST_SHORT_SIDE_FIT: return ScoreWorstShortSideFit(width, height, freeRect);
    case WORST_LONG_SIDE_FIT: return ScoreWorstLongSideFit(width, height, freeRect);
    }
    return MAX_SCORE;
}

// Area left over: 30x20 in a free 100x60 scores 6000 - 600 = 5400.
int32_t GuillotineBinPack::ScoreBestAreaFit(int32_t width, int32_t height, const Rect& freeRect) {
    return freeRect.width * freeRect.height - width * height;
}

// The smaller of the two leftover sides: 30x20 in 100x60 leaves 70 and 40, so the score is 40. The
// long side variant gives 70.
int32_t GuillotineBinPack::ScoreBestShortSideFit(int32_t width, int32_t height, const Rect& freeRect) {
    return std::min(std::abs(freeRect.width - width), std::abs(freeRect.height - height));
}

int32_t GuillotineBinPack::ScoreBestLongSideFit(int32_t width, int32_t height, const Rect& freeRect) {
    return std::max(std::abs(freeRect.width - width), std::abs(freeRect.height - height));
}

// The worst-fit scores negate the best-fit ones, so the same search for the minimum picks the
// roomiest rectangle.
int32_t GuillotineBinPack::ScoreWorstAreaFit(int32_t width, int32_t height, const Rect& freeRect) {
    return -ScoreBestAreaFit(width, height, freeRect);
}

int32_t GuillotineBinPack::ScoreWorstShortSideFit(int32_t width, int32_t height, const Rect& freeRect) {
    return -ScoreBestShortSideFit(width, height, freeRect);
}

int32_t GuillotineBinPack::ScoreWorstLongSideFit(int32_t width, int32_t height, const Rect& freeRect) {
    return -ScoreBestLongSideFit(width, height, freeRect);
}

// Scans the free list for the upright size. With no fit it returns a zeroed Rect and sets the
// index to -1.
Rect GuillotineBinPack::FindPositionForNewNode(int32_t width, int32_t height, FreeRectChoiceHeuristic rectChoice,
                                               int32_t* nodeIndex) const {
    Rect bestNode{};
    int32_t bestIndex = -1;
    int32_t bestScore = MAX_SCORE;
    for (size_t i = 0; i < _freeRectangles.size(); ++i) {
        const Rect& free = _freeRectangles[i];
        if (width == free.width && height == free.height) {
            // A perfect fit beats any score.
            bestNode = Rect{free.x, free.y, width, height};
            bestIndex = int32_t(i);
            break;
        }
        if (width <= free.width && height <= free.height) {
            const int32_t score = ScoreByHeuristic(width, height, free, rectChoice);
            // Strictly less, so on a tie the earlier free rectangle wins.
            if (score < bestScore) {
                bestNode = Rect{free.x, free.y, width, height};
                bestIndex = int32_t(i);
                bestScore = score;
            }
        }
    }
    if (nodeIndex) *nodeIndex = bestIndex;
    return bestNode;
}

// Chooses the direction of the cut from the leftover width w and height h. For 30x20 in 100x60, w
// is 70 and h is 40, so SPLIT_SHORTER_LEFTOVER cuts vertically and SPLIT_LONGER_LEFTOVER
// horizontally.
void GuillotineBinPack::SplitFreeRectByHeuristic(const Rect& freeRect, const Rect& placedRect,
                                                 GuillotineSplitHeuristic method) {
    const int32_t w = freeRect.width - placedRect.width;
    const int32_t h = freeRect.height - placedRect.height;
    bool splitHorizontal;
    switch (method) {
    case SPLIT_SHORTER_LEFTOVER: splitHorizontal = (w <= h); break;
    case SPLIT_LONGER_LEFTOVER: splitHorizontal = (w > h); break;
    // Compares the area below the placed rectangle with the area to its right, making the smaller
    // of them a piece of its own and giving the far corner to the other. With the sizes above, 30
    // * 40 = 1200 is not more than 70 * 20 = 1400, so the cut is vertical.
    case SPLIT_MIN_AREA: splitHorizontal = (placedRect.width * h > w * placedRect.height); break;
    case SPLIT_MAX_AREA: splitHorizontal = (placedRect.width * h <= w * placedRect.height); break;
    case SPLIT_SHORTER_AXIS: splitHorizontal = (freeRect.width <= freeRect.height); break;
    case SPLIT_LONGER_AXIS: splitHorizontal = (freeRect.width > freeRect.height); break;
    default: splitHorizontal = true; break;
    }
    SplitFreeRectAlongAxis(freeRect, placedRect, splitHorizontal);
}

void GuillotineBinPack::SplitFreeRectAlongAxis(const Rect& freeRect, const Rect& placedRect, bool splitHorizontal) {
    // Copy before appending: freeRect may live in the list the pieces go to.
    const Rect free = freeRect;
    const Rect placed = placedRect;
    // The pieces differ only in who gets the corner diagonal to the placed rectangle. For 30x20 in
    // 100x60, a horizontal cut gives a bottom of 100x40 and a right of 70x20; a vertical cut gives
    // 30x40 and 70x60. Both add up to the same 5400.
    Rect bottom{free.x, free.y + placed.height, 0, free.height - placed.height};
    Rect right{free.x + placed.width, free.y, free.width - placed.width, 0};
    if (splitHorizontal) {
        bottom.width = free.width;
        right.height = placed.height;
    } else {
        bottom.width = placed.width;
        right.height = free.height;
    }
    // A placement that spans a full side leaves a piece without area, which is not stored; an
    // exact fit adds none.
    if (bottom.width > 0 && bottom.height > 0) _freeRectangles.push_back(bottom);
    if (right.width > 0 && right.height > 0) _freeRectangles.push_back(right);
}

// Joins pairs that share a full edge, so the union is again a rectangle. It is a single pass over
// the pairs and does not start over after a merge.
void GuillotineBinPack::MergeFreeList() {
    for (size_t i = 0; i < _freeRectangles.size(); ++i) {
        for (size_t j = i + 1; j < _freeRectangles.size(); ++j) {
            Rect& a = _freeRectangles[i];
            const Rect& b = _freeRectangles[j];
            if (a.width == b.width && a.x == b.x) {
                // b ends where a begins, so a also moves its origin: a at y 20 with height 40 and
                // b at y 0 with height 20 become y 0 with height 60.
                if (a.y == b.y + b.height) {
                    a.y -= b.height;
                    a.height += b.height;
                    _freeRectangles.erase(_freeRectangles.begin() + j);
                    // The erase shifts the next rectangle into slot j, so stepping back keeps it
                    // from being skipped. As j is at least i + 1, this cannot go below zero, and
                    // a, at the lower index i, stays in place.
                    --j;
                } else if (a.y + a.height == b.y) {
                    a.height += b.height;
                    _freeRectangles.erase(_freeRectangles.begin() + j);
                    --j;
                }
            } else if (a.height == b.height && a.y == b.y) {
                if (a.x == b.x + b.width) {
                    a.x -= b.width;
                    a.width += b.width;
                    _freeRectangles.erase(_freeRectangles.begin() + j);
                    --j;
                } else if (a.x + a.width == b.x) {
                    a.width += b.width;
                    _freeRectangles.erase(_freeRectangles.begin() + j);
                    --j;
                }
            }
        }
    }
}

} // namespace rbp
