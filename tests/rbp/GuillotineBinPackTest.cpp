/*
 * Checks a packer that places rectangles in a bin and cuts what remains of the chosen free
 * rectangle into two smaller ones. The tests go from single inserts through scoring, splitting and
 * merging to lists of sizes, and end with a seeded random sweep over the heuristics. Free lists
 * are compared in order, because the order decides ties and which pieces a merge absorbs. To get a
 * chosen free list, several tests first fill the bin, which empties the list, and then append
 * pieces by calling the split directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "rbp/GuillotineBinPack.h"

using rbp::GuillotineBinPack;
using rbp::Rect;
using rbp::RectSize;

namespace rbp {
// Kept in namespace rbp, as PrintTo is, so that argument-dependent lookup finds both from inside
// std::vector's comparison and GoogleTest's templates. In the unnamed namespace below they would
// not be found there.
bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace rbp

namespace {

constexpr auto BAF = GuillotineBinPack::BEST_AREA_FIT;
constexpr auto SHORTER = GuillotineBinPack::SPLIT_SHORTER_LEFTOVER;

// The comparisons are strict, so rectangles that merely touch do not overlap: (0,0,10,10) and
// (10,0,5,5) fail at 10 < 10.
bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Also demands a positive width and height, so an empty rectangle left in a list fails the
// partition check.
bool inside(const Rect& r, int32_t w, int32_t h) {
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= w && r.y + r.height <= h;
}

// One side is widened before the product, so the multiplication itself is done in 64 bits.
int64_t area(const std::vector<Rect>& rects) {
    int64_t sum = 0;
    for (const Rect& r : rects) sum += int64_t(r.width) * r.height;
    return sum;
}

// Free and used rectangles tile the bin exactly: inside it, pairwise disjoint,
// and their areas add up to the bin's.
void expectPartition(const GuillotineBinPack& pack) {
    // Takes a copy, so that the free rectangles can be appended and both kinds compared in one
    // pass. A failed ASSERT leaves this helper but not the test that called it.
    std::vector<Rect> all = pack.getUsedRectangles();
    all.insert(all.end(), pack.getFreeRectangles().begin(), pack.getFreeRectangles().end());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(inside(all[i], pack.getBinWidth(), pack.getBinHeight())) << ::testing::PrintToString(all[i]);
        for (size_t j = i + 1; j < all.size(); ++j)
            ASSERT_FALSE(overlap(all[i], all[j]))
                << ::testing::PrintToString(all[i]) << " " << ::testing::PrintToString(all[j]);
    }
    // With overlaps and overhang ruled out above, equal areas leave no room for a gap. This
    // catches space that a split or a merge has lost.
    EXPECT_EQ(area(all), int64_t(pack.getBinWidth()) * pack.getBinHeight());
}

TEST(GuillotineInit, StartsWithOneFreeRectangleCoveringTheBin) {
    GuillotineBinPack empty;
    EXPECT_EQ(empty.getBinWidth(), 0);
    EXPECT_TRUE(empty.getFreeRectangles().empty());
    EXPECT_TRUE(empty.getUsedRectangles().empty());
    // A bin without area must report 0; dividing 0 by 0 would give NaN, which equals nothing.
    EXPECT_EQ(empty.Occupancy(), 0.0f);

    GuillotineBinPack pack(64, 32);
    // Leaves a used rectangle and cut pieces behind, so that Init() has something to discard.
    pack.Insert(10, 10, false, BAF, SHORTER);
    pack.Init(128, 96);
    EXPECT_TRUE(pack.getUsedRectangles().empty());
    ASSERT_EQ(pack.getFreeRectangles().size(), 1u);
    EXPECT_EQ(pack.getFreeRectangles()[0], (Rect{0, 0, 128, 96}));
}

TEST(GuillotineSingleInsert, ARectangleTheSizeOfTheBinFillsIt) {
    GuillotineBinPack pack(50, 40);
    EXPECT_EQ(pack.Insert(50, 40, true, BAF, SHORTER), (Rect{0, 0, 50, 40}));
    EXPECT_TRUE(pack.getFreeRectangles().empty());
    EXPECT_FLOAT_EQ(pack.Occupancy(), 1.0f);
    // An empty Rect is the sign of failure, and the failed insert adds nothing to the used list.
    EXPECT_EQ(pack.Insert(1, 1, true, BAF, SHORTER), (Rect{}));
    EXPECT_EQ(pack.getUsedRectangles().size(), 1u);
}

TEST(GuillotineSingleInsert, ARectangleThatFitsNowhereLeavesThePackerUnchanged) {
    GuillotineBinPack pack(100, 100);
    pack.Insert(60, 60, false, BAF, SHORTER);
    // A copy, taken before the failing inserts. After 60 x 60 the free pieces are at most 40 on
    // one side, so 50 x 50 fits neither although 6400 units of area are free; 101 is wider than
    // the bin itself.
    const auto freeBefore = pack.getFreeRectangles();
    EXPECT_EQ(pack.Insert(101, 5, false, BAF, SHORTER), (Rect{}));
    EXPECT_EQ(pack.Insert(50, 50, false, BAF, SHORTER), (Rect{}));
    EXPECT_EQ(pack.getFreeRectangles(), freeBefore);
    EXPECT_EQ(pack.getUsedRectangles().size(), 1u);
}

TEST(GuillotineSingleInsert, NeverTurnsTheRectangle) {
    GuillotineBinPack pack(30, 10);
    // A single insert keeps the caller's orientation, even where turning would fill the bin.
    // Inserting a list of sizes may turn them, as a later test shows.
    EXPECT_EQ(pack.Insert(10, 30, false, BAF, SHORTER), (Rect{}));
    EXPECT_EQ(pack.Insert(30, 10, false, BAF, SHORTER), (Rect{0, 0, 30, 10}));
}

TEST(GuillotineSingleInsert, ShorterLeftoverSplitsAWideRemainderVertically) {
    GuillotineBinPack pack(100, 20);
    // The leftovers are 90 across and 10 down. As 90 is not the shorter, the cut is vertical: the
    // piece below is as wide as the placed rectangle, and the piece beside it has the full height
    // of 20. The piece below comes first in the list.
    EXPECT_EQ(pack.Insert(10, 10, false, BAF, SHORTER), (Rect{0, 0, 10, 10}));
    ASSERT_EQ(pack.getFreeRectangles().size(), 2u);
    EXPECT_EQ(pack.getFreeRectangles()[0], (Rect{0, 10, 10, 10}));
    EXPECT_EQ(pack.getFreeRectangles()[1], (Rect{10, 0, 90, 20}));
}

TEST(GuillotineSingleInsert, EqualScoresTakeTheEarlierFreeRectangle) {
    // Empty the free list by filling the bin, then lay out two free squares of
    // equal area in a chosen order.
    for (bool leftFirst : {true, false}) {
        GuillotineBinPack pack(40, 10);
        pack.Insert(40, 10, false, BAF, SHORTER);
        ASSERT_TRUE(pack.getFreeRectangles().empty());
        // Each corner is as tall as its rectangle, so the piece below has no height and is
        // dropped. One split therefore adds exactly one free square.
        const Rect left{0, 0, 20, 10}, right{20, 0, 20, 10}, corner{0, 0, 10, 10}, corner2{20, 0, 10, 10};
        if (leftFirst) {
            pack.SplitFreeRectAlongAxis(left, corner, true);   // (10,0,10,10)
            pack.SplitFreeRectAlongAxis(right, corner2, true); // (30,0,10,10)
        } else {
            pack.SplitFreeRectAlongAxis(right, corner2, true);
            pack.SplitFreeRectAlongAxis(left, corner, true);
        }
        int32_t index = -1;
        // Both squares score 100 - 9 = 91. A later equal score does not replace the earlier one,
        // so the order of the splits decides.
        const Rect chosen = pack.FindPositionForNewNode(3, 3, BAF, &index);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(chosen.x, leftFirst ? 10 : 30);
    }
}

TEST(GuillotineSingleInsert, APerfectFitBeatsABetterScoreEarlierInTheList) {
    GuillotineBinPack pack(40, 20);
    pack.Insert(40, 20, false, BAF, SHORTER);
    // Free list (10,0,20,20), then the exact fit (30,0,10,10).
    pack.SplitFreeRectAlongAxis(Rect{0, 0, 30, 20}, Rect{0, 0, 10, 20}, true);
    // As with the split before it, the placed part takes the full height, and just the piece to
    // its right joins the list.
    pack.SplitFreeRectAlongAxis(Rect{20, 0, 20, 10}, Rect{20, 0, 10, 10}, true);
    ASSERT_EQ(pack.getFreeRectangles(), (std::vector<Rect>{{10, 0, 20, 20}, {30, 0, 10, 10}}));
    // Worst area fit scores the big one -300, far below the perfect fit's 0.
    int32_t index = -1;
    EXPECT_EQ(pack.FindPositionForNewNode(10, 10, GuillotineBinPack::WORST_AREA_FIT, &index), (Rect{30, 0, 10, 10}));
    EXPECT_EQ(index, 1);
    // Without the perfect fit the score decides.
    EXPECT_EQ(pack.FindPositionForNewNode(9, 9, GuillotineBinPack::WORST_AREA_FIT, &index), (Rect{10, 0, 9, 9}));
    // The scores are 81 - 400 = -319 for the big one and 81 - 100 = -19 for the small one, and the
    // lower score wins.
    EXPECT_EQ(index, 0);
}

TEST(GuillotineSingleInsert, AnUnknownChoiceHeuristicNeverPlaces) {
    GuillotineBinPack pack(100, 100);
    const auto unknown = static_cast<GuillotineBinPack::FreeRectChoiceHeuristic>(17);
    // An unknown heuristic scores the largest int32_t, as the score cases below show, and that
    // never beats the starting best. The bin stays whole, which the perfect fit after this needs.
    EXPECT_EQ(pack.Insert(10, 10, false, unknown, SHORTER), (Rect{}));
    // A perfect fit needs no score and is still taken.
    EXPECT_EQ(pack.Insert(100, 100, false, unknown, SHORTER), (Rect{0, 0, 100, 100}));
}

// One heuristic and the score it must give for the fixed pair of rectangles in the test.
struct ScoreCase {
    GuillotineBinPack::FreeRectChoiceHeuristic choice;
    int32_t expected;
};

class GuillotineScore : public ::testing::TestWithParam<ScoreCase> {};

// The free rectangle lies away from the origin, so a score that mixed in its position would come
// out wrong.
TEST_P(GuillotineScore, MatchesTheHeuristicsFormula) {
    // 10 x 4 into a free 30 x 5: area 150 - 40, sides 20 and 1.
    const Rect free{7, 3, 30, 5};
    EXPECT_EQ(GuillotineBinPack::ScoreByHeuristic(10, 4, free, GetParam().choice), GetParam().expected);
}

// The worst-fit scores are the best-fit ones negated, which lets the search look for the lowest
// number in all six cases. The last row is a value outside the enumeration and gets the maximum,
// meaning no placement.
INSTANTIATE_TEST_SUITE_P(All, GuillotineScore,
                         ::testing::Values(ScoreCase{GuillotineBinPack::BEST_AREA_FIT, 110},
                                           ScoreCase{GuillotineBinPack::BEST_SHORT_SIDE_FIT, 1},
                                           ScoreCase{GuillotineBinPack::BEST_LONG_SIDE_FIT, 20},
                                           ScoreCase{GuillotineBinPack::WORST_AREA_FIT, -110},
                                           ScoreCase{GuillotineBinPack::WORST_SHORT_SIDE_FIT, -1},
                                           ScoreCase{GuillotineBinPack::WORST_LONG_SIDE_FIT, -20},
                                           ScoreCase{static_cast<GuillotineBinPack::FreeRectChoiceHeuristic>(-1),
                                                     std::numeric_limits<int32_t>::max()}));

// A rule, the free rectangle, the part placed in its corner, and whether the cut between the two
// leftovers must be horizontal.
struct SplitCase {
    GuillotineBinPack::GuillotineSplitHeuristic split;
    Rect free;
    Rect placed;
    bool horizontal;
};

class GuillotineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(GuillotineSplit, CutsAlongTheAxisTheRuleChooses) {
    const SplitCase& c = GetParam();
    GuillotineBinPack pack(200, 200);
    GuillotineBinPack reference(200, 200);
    // The rule's result is compared with a split along the expected axis, so the case table needs
    // no coordinates. Both lists start with the whole 200 x 200 bin, and the pieces are appended
    // after it.
    pack.SplitFreeRectByHeuristic(c.free, c.placed, c.split);
    reference.SplitFreeRectAlongAxis(c.free, c.placed, c.horizontal);
    EXPECT_EQ(pack.getFreeRectangles(), reference.getFreeRectangles());
    // The two cuts give different pieces, so the comparison tells them apart.
    GuillotineBinPack opposite(200, 200);
    opposite.SplitFreeRectAlongAxis(c.free, c.placed, !c.horizontal);
    EXPECT_NE(pack.getFreeRectangles(), opposite.getFreeRectangles());
}

// Free 100 x 20 with 10 x 10 placed: lw 90, lh 10; P.w*lh = 100 < lw*P.h = 900.
// Free 20 x 100 with 10 x 10 placed: lw 10, lh 90; P.w*lh = 900 > lw*P.h = 100.
const Rect WIDE{0, 0, 100, 20}, TALL{0, 0, 20, 100}, P{0, 0, 10, 10};
// For WIDE a vertical cut leaves areas 100 and 1800, a horizontal one 1000 and 900. The
// minimum-area rule wants the smallest possible small piece, hence vertical; the maximum-area rule
// wants the opposite. The axis rules compare the free rectangle's own sides, 100 and 20, instead
// of the leftovers. An unknown rule cuts horizontally.
INSTANTIATE_TEST_SUITE_P(Rules, GuillotineSplit,
                         ::testing::Values(SplitCase{GuillotineBinPack::SPLIT_SHORTER_LEFTOVER, WIDE, P, false},
                                           SplitCase{GuillotineBinPack::SPLIT_SHORTER_LEFTOVER, TALL, P, true},
                                           SplitCase{GuillotineBinPack::SPLIT_LONGER_LEFTOVER, WIDE, P, true},
                                           SplitCase{GuillotineBinPack::SPLIT_LONGER_LEFTOVER, TALL, P, false},
                                           SplitCase{GuillotineBinPack::SPLIT_MIN_AREA, WIDE, P, false},
                                           SplitCase{GuillotineBinPack::SPLIT_MIN_AREA, TALL, P, true},
                                           SplitCase{GuillotineBinPack::SPLIT_MAX_AREA, WIDE, P, true},
                                           SplitCase{GuillotineBinPack::SPLIT_MAX_AREA, TALL, P, false},
                                           SplitCase{GuillotineBinPack::SPLIT_SHORTER_AXIS, WIDE, P, false},
                                           SplitCase{GuillotineBinPack::SPLIT_SHORTER_AXIS, TALL, P, true},
                                           SplitCase{GuillotineBinPack::SPLIT_LONGER_AXIS, WIDE, P, true},
                                           SplitCase{GuillotineBinPack::SPLIT_LONGER_AXIS, TALL, P, false},
                                           SplitCase{static_cast<GuillotineBinPack::GuillotineSplitHeuristic>(9), WIDE,
                                                     P, true}));

TEST(GuillotineSplitPieces, DegeneratePiecesAreNotKept) {
    GuillotineBinPack pack(10, 10);
    pack.Init(0, 0);
    // The count is taken after Init(0, 0), so the test does not depend on whether a bin without
    // area starts with a free entry.
    const std::vector<Rect> before = pack.getFreeRectangles();
    pack.SplitFreeRectAlongAxis(Rect{0, 0, 40, 10}, Rect{0, 0, 15, 10}, true);
    // The placed part is 10 high in a height of 10, so the piece below would have height 0. One
    // piece is added, 40 - 15 = 25 wide.
    ASSERT_EQ(pack.getFreeRectangles().size(), before.size() + 1);
    EXPECT_EQ(pack.getFreeRectangles().back(), (Rect{15, 0, 25, 10}));
}

TEST(GuillotineSplitPieces, AFreeRectangleOfTheListItselfCanBeSplit) {
    GuillotineBinPack pack(100, 20);
    // The reference points into the list that the pieces are appended to.
    pack.SplitFreeRectAlongAxis(pack.getFreeRectangles()[0], Rect{0, 0, 10, 10}, false);
    // The split only appends: the rectangle that was cut is still at index 0.
    ASSERT_EQ(pack.getFreeRectangles().size(), 3u);
    EXPECT_EQ(pack.getFreeRectangles()[1], (Rect{0, 10, 10, 10}));
    EXPECT_EQ(pack.getFreeRectangles()[2], (Rect{10, 0, 90, 20}));
}

TEST(GuillotineMerge, JoinsNeighboursThatShareAWholeSide) {
    // 10 x 10 at the corner of 20 x 20, split vertically: (0,10,10,10), (10,0,10,20).
    GuillotineBinPack pack(20, 20);
    // Both leftovers are 10. On a tie this rule cuts vertically, while the shorter-leftover rule
    // cuts horizontally.
    pack.Insert(10, 10, false, BAF, GuillotineBinPack::SPLIT_LONGER_LEFTOVER);
    ASSERT_EQ(pack.getFreeRectangles().size(), 2u);
    pack.MergeFreeList();
    EXPECT_EQ(pack.getFreeRectangles().size(), 2u) << "pieces of different sizes stay apart";

    // Two stacked strips of equal width merge into one, in either order.
    GuillotineBinPack stack(10, 30);
    stack.Insert(10, 10, false, BAF, SHORTER); // free: (0,10,10,20)
    stack.Insert(10, 10, false, BAF, SHORTER); // free: (0,20,10,10)
    // Both inserts take the full width, so there is no piece to the right, and the free rectangle
    // they used leaves the list. One strip, (0,20,10,10), remains.
    ASSERT_EQ(stack.getFreeRectangles().size(), 1u);
}

TEST(GuillotineMerge, MergingOnInsertRejoinsFreedSpaceButNotWithoutIt) {
    GuillotineBinPack plain(10, 20), merged(10, 20);
    for (GuillotineBinPack* p : {&plain, &merged}) {
        // 5 x 5 cut horizontally: free (0,5,10,15), (5,0,5,5).
        p->Insert(5, 5, false, BAF, GuillotineBinPack::SPLIT_SHORTER_AXIS);
    }
    // 5 x 10 into (0,5,10,15), cut horizontally: (0,15,10,5), (5,5,5,10); the
    // latter lies right under (5,0,5,5) with the same x and width.
    plain.Insert(5, 10, false, BAF, SHORTER);
    // The same insert as above except for the merge flag, so any difference in the free lists
    // comes from merging.
    merged.Insert(5, 10, true, BAF, SHORTER);
    // Merging tidies the free list after the placement; it does not move what has been placed.
    EXPECT_EQ(plain.getUsedRectangles(), merged.getUsedRectangles());
    // (5,0,5,5) and (5,5,5,10) join to height 5 + 10 = 15. The joined rectangle keeps the place of
    // the earlier one, and the absorbed one is removed.
    EXPECT_EQ(merged.getFreeRectangles(), (std::vector<Rect>{{5, 0, 5, 15}, {0, 15, 10, 5}}));
    EXPECT_EQ(plain.getFreeRectangles(), (std::vector<Rect>{{5, 0, 5, 5}, {0, 15, 10, 5}, {5, 5, 5, 10}}));
    expectPartition(plain);
    expectPartition(merged);
}

TEST(GuillotineMerge, JoinsSideBySidePiecesAndReexaminesAfterARemoval) {
    GuillotineBinPack pack(40, 10);
    pack.Insert(40, 10, false, BAF, SHORTER);
    ASSERT_TRUE(pack.getFreeRectangles().empty());
    // Free list (10,0,10,10), (20,0,10,10), (30,0,10,10).
    for (int x : {0, 10, 20}) pack.SplitFreeRectAlongAxis(Rect{x, 0, 20, 10}, Rect{x, 0, 10, 10}, true);
    // Separate splits leave the neighbours unjoined until MergeFreeList() is called.
    ASSERT_EQ(pack.getFreeRectangles().size(), 3u);
    pack.MergeFreeList();
    // The first absorbs the second; the third, now at the same index, is
    // examined again and absorbed too.
    EXPECT_EQ(pack.getFreeRectangles(), (std::vector<Rect>{{10, 0, 30, 10}}));
}

TEST(GuillotineMerge, EqualWidthWithoutVerticalContactIsNotTriedSideways) {
    GuillotineBinPack pack(40, 40);
    pack.Insert(40, 40, false, BAF, SHORTER);
    // Same x and width, not touching vertically: (0,0,10,10) and (0,20,10,10).
    pack.SplitFreeRectAlongAxis(Rect{0, -10, 10, 20}, Rect{0, -10, 10, 10}, false);
    // A vertical cut with a placed part of full width keeps just the piece below. Starting ten
    // units higher puts that piece at the wanted y, here 20 and in the split above 0.
    pack.SplitFreeRectAlongAxis(Rect{0, 10, 10, 20}, Rect{0, 10, 10, 10}, false);
    ASSERT_EQ(pack.getFreeRectangles(), (std::vector<Rect>{{0, 0, 10, 10}, {0, 20, 10, 10}}));
    pack.MergeFreeList();
    // The first ends at y = 10 and the second starts at 20; joining them would claim the strip
    // between as free.
    EXPECT_EQ(pack.getFreeRectangles().size(), 2u);
}

TEST(GuillotineListInsert, TurnsASizeWhenOnlyTheTurnedOneFits) {
    GuillotineBinPack pack(30, 10);
    std::vector<RectSize> sizes{{10, 30}};
    pack.Insert(sizes, false, BAF, SHORTER);
    // Placed sizes are taken out of the caller's vector, so what is left in it is what did not
    // fit.
    EXPECT_TRUE(sizes.empty());
    ASSERT_EQ(pack.getUsedRectangles().size(), 1u);
    EXPECT_EQ(pack.getUsedRectangles()[0], (Rect{0, 0, 30, 10}));
}

TEST(GuillotineListInsert, PlacesWhatFitsAndLeavesTheRest) {
    GuillotineBinPack pack(64, 64);
    std::vector<RectSize> sizes{{32, 32}, {100, 4}, {32, 32}, {64, 32}, {1, 1}};
    // By short side, 64 x 32 scores 0 in the empty bin, against 32 for 32 x 32 and 63 for 1 x 1.
    // The squares then fill the other half, 2048 + 2 * 1024 = 4096 = 64 * 64. No room is left for
    // 1 x 1, and 100 is too long either way round.
    pack.Insert(sizes, true, GuillotineBinPack::BEST_SHORT_SIDE_FIT, SHORTER);
    ASSERT_EQ(sizes.size(), 2u);
    // The sizes left over keep their order.
    EXPECT_EQ(sizes[0].width, 100);
    EXPECT_EQ(sizes[1].width, 1);
    EXPECT_EQ(pack.getUsedRectangles().size(), 3u);
    EXPECT_FLOAT_EQ(pack.Occupancy(), 1.0f);
    expectPartition(pack);
}

TEST(GuillotineListInsert, APerfectFitIsTakenFirstUprightOrTurned) {
    GuillotineBinPack pack(100, 20);
    std::vector<RectSize> sizes{{5, 5}, {20, 100}};
    // 20 x 100 matches the bin exactly once turned, so it goes ahead of 5 x 5 although that comes
    // first in the list. The bin is then full and 5 x 5 stays.
    pack.Insert(sizes, false, BAF, SHORTER);
    ASSERT_EQ(pack.getUsedRectangles().size(), 1u);
    EXPECT_EQ(pack.getUsedRectangles()[0], (Rect{0, 0, 100, 20})) << "the turned perfect fit goes first";
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, 5);
}

class GuillotineRandom
    : public ::testing::TestWithParam<
          std::tuple<GuillotineBinPack::FreeRectChoiceHeuristic, GuillotineBinPack::GuillotineSplitHeuristic, bool>> {};

TEST_P(GuillotineRandom, FreeAndUsedRectanglesAlwaysPartitionTheBin) {
    const auto [choice, split, merge] = GetParam();
    // The seed depends on the parameters alone, so a failing combination draws the same sides when
    // it is run again.
    std::mt19937 random(1234 + int(choice) * 31 + int(split) * 7 + int(merge));
    std::uniform_int_distribution<int> side(1, 40);
    // 150 rectangles with sides averaging 20.5 cover about 63,000 units, more than the 49,152 of
    // the bin. Some inserts therefore have to fail, and failure is exercised too.
    GuillotineBinPack pack(256, 192);
    for (int i = 0; i < 150; ++i) {
        const int w = side(random), h = side(random);
        const Rect placed = pack.Insert(w, h, merge, choice, split);
        // Height 0 marks an insert that found no place. A placed rectangle has the sides asked
        // for, since single inserts do not turn.
        if (placed.height != 0) {
            EXPECT_EQ(placed.width, w);
            EXPECT_EQ(placed.height, h);
        }
    }
    std::vector<RectSize> rest;
    for (int i = 0; i < 60; ++i) rest.push_back({side(random), side(random)});
    // The list insert goes on in the partly filled bin and keeps in rest what it could not place.
    pack.Insert(rest, merge, choice, split);
    expectPartition(pack);
    EXPECT_GT(pack.Occupancy(), 0.0f);
    // Whatever is left fits no free rectangle, upright or turned.
    for (const RectSize& s : rest)
        for (const Rect& f : pack.getFreeRectangles()) EXPECT_FALSE(rbp::Fits(s, f));
}

// Six choice rules, six split rules and merging on or off make 72 combinations.
INSTANTIATE_TEST_SUITE_P(
    Heuristics, GuillotineRandom,
    ::testing::Combine(::testing::Values(GuillotineBinPack::BEST_AREA_FIT, GuillotineBinPack::BEST_SHORT_SIDE_FIT,
                                         GuillotineBinPack::BEST_LONG_SIDE_FIT, GuillotineBinPack::WORST_AREA_FIT,
                                         GuillotineBinPack::WORST_SHORT_SIDE_FIT,
                                         GuillotineBinPack::WORST_LONG_SIDE_FIT),
                       ::testing::Values(GuillotineBinPack::SPLIT_SHORTER_LEFTOVER,
                                         GuillotineBinPack::SPLIT_LONGER_LEFTOVER, GuillotineBinPack::SPLIT_MIN_AREA,
                                         GuillotineBinPack::SPLIT_MAX_AREA, GuillotineBinPack::SPLIT_SHORTER_AXIS,
                                         GuillotineBinPack::SPLIT_LONGER_AXIS),
                       ::testing::Bool()));

TEST(GuillotineFits, UprightOrTurned) {
    const Rect r{3, 4, 10, 20};
    EXPECT_TRUE(rbp::Fits({10, 20}, r));
    EXPECT_TRUE(rbp::Fits({20, 10}, r));
    EXPECT_TRUE(rbp::Fits({5, 5}, r));
    // 11 exceeds the width of 10 whichever way it is turned. In the next case 21 exceeds both
    // sides, however thin the rectangle is.
    EXPECT_FALSE(rbp::Fits({11, 11}, r));
    EXPECT_FALSE(rbp::Fits({21, 1}, r));
    EXPECT_TRUE(rbp::FitsPerfectly({10, 20}, r));
    EXPECT_TRUE(rbp::FitsPerfectly({20, 10}, r));
    EXPECT_FALSE(rbp::FitsPerfectly({10, 19}, r));
}

TEST(GuillotineOccupancy, IsTheUsedShareOfTheBin) {
    GuillotineBinPack pack(10, 10);
    pack.Insert(5, 5, false, BAF, SHORTER);
    EXPECT_FLOAT_EQ(pack.Occupancy(), 0.25f);
    // The first insert leaves 5 both ways, and the tie cuts horizontally, giving (0,5,10,5) below.
    // That piece takes 10 x 5 exactly; after a vertical cut no piece would be 10 wide. The used
    // area is 25 + 50 of 100.
    pack.Insert(10, 5, false, BAF, SHORTER);
    EXPECT_FLOAT_EQ(pack.Occupancy(), 0.75f);
}

} // namespace
