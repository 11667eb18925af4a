// Shared utility functions and the process-wide cache.

#include <gtest/gtest.h>

#include <set>

#include "core/Cache.h"
#include "core/Util.h"
#include "engine/io/Random.h"

namespace {

TEST(RandomExcept, DrawsEveryOtherValueOfTheRangeAndNeverTheExcludedOne) {
    eng::RandomEngine::seed(7);
    for (auto [min, max, except] :
         {std::tuple{0, 2, 1}, std::tuple{0, 2, 0}, std::tuple{0, 2, 2}, std::tuple{5, 6, 5}, std::tuple{-3, 3, 0}}) {
        std::set<int> seen;
        // The widest case, -3..3 without 0, has six allowed values, so with evenly spread draws
        // 500 of them practically cannot miss one.
        for (int i = 0; i < 500; ++i) {
            const int value = Util::randomExcept(min, max, except);
            ASSERT_NE(value, except);
            ASSERT_GE(value, min);
            ASSERT_LE(value, max);
            seen.insert(value);
        }
        // Both ends belong to the range, so it has max - min + 1 values, less the excluded one:
        // 0..2 without 1 leaves {0, 2}, which is 2.
        EXPECT_EQ(static_cast<int>(seen.size()), max - min) << min << ".." << max << " without " << except;
    }
    // An excluded value outside the range leaves the whole range.
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Util::randomExcept(1, 3, 9));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

TEST(ExtractNumberFromString, ReadsTheDigitsInOrder) {
    // Digits are joined across whatever separates them, a minus sign is dropped, no digits give 0,
    // and a number too large for an int stops at its maximum.
    const std::pair<const char*, int> cases[] = {
        {"q3", 3}, {"graphics/q4/", 4},         {"12 m", 12}, {"a1b2c3", 123}, {"none", 0}, {"", 0},
        {"-5", 5}, {"99999999999", 2147483647},
    };
    for (auto [text, number] : cases) EXPECT_EQ(Util::extractNumberFromString(text), number) << text;
}

TEST(CubicBezier, SamplesFromTheStartToExactlyTheEnd) {
    const eng::Vec2 p0(0, 0), p1(1, 3), p2(2, 3), p3(3.3f, 0.1f);
    const auto points = Util::getPointsFromCubicBezier(p0, p1, p2, p3, 16);
    ASSERT_EQ(points.size(), 16u);
    EXPECT_EQ(points.front(), p0);
    EXPECT_EQ(points.back(), p3);
    // At t = 1/3: (8/27) p0 + (12/27) p1 + (6/27) p2 + (1/27) p3.
    const auto thirds = Util::getPointsFromCubicBezier(p0, p1, p2, p3, 4);
    // Four samples lie at t = 0, 1/3, 2/3 and 1, so index 1 is the third. p0 is the origin and
    // adds nothing: x = (12 + 12 + 3.3) / 27, about 1.011.
    EXPECT_NEAR(thirds[1].x, (12 * 1 + 6 * 2 + 3.3f) / 27, 1e-5);
    EXPECT_NEAR(thirds[1].y, (12 * 3 + 6 * 3 + 0.1f) / 27, 1e-5);
    // A straight line with evenly spaced controls is sampled evenly.
    const auto line = Util::getPointsFromCubicBezier({0, 0}, {1, 0}, {2, 0}, {3, 0}, 7);
    // Seven samples leave six gaps over a length of 3, hence steps of 0.5.
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(line[i].x, 0.5f * static_cast<float>(i), 1e-5) << i;
    // A single sample is the end point, not the start.
    EXPECT_EQ(Util::getPointsFromCubicBezier(p0, p1, p2, p3, 1), std::vector<eng::Vec2>{p3});
}

TEST(Cache, OwnsItsEntriesAndDeletesThemInKeyOrder) {
    std::vector<std::string> deleted;
    // Each deleter refers to the local `deleted`, so the entries must be gone from the
    // process-wide cache before this test returns; the clear below sees to that.
    auto deleter = [&](const char* name) {
        return [&deleted, name](void* p) {
            deleted.push_back(name);
            delete static_cast<int*>(p);
        };
    };

    // Written out of key order, so that deletion in insertion order would show in the final list.
    Cache::write("q3_b", new int(2), deleter("q3_b"));
    Cache::write("q3_a", new int(1), deleter("q3_a"));
    Cache::write("q4_c", new int(3), deleter("q4_c"));
    EXPECT_EQ(*static_cast<int*>(Cache::read("q3_a")), 1);
    EXPECT_EQ(Cache::read("missing"), nullptr);

    Cache::write("q3_b", new int(20), deleter("q3_b again"));
    EXPECT_EQ(deleted, std::vector<std::string>{"q3_b"}) << "a replaced entry is deleted";
    EXPECT_EQ(*static_cast<int*>(Cache::read("q3_b")), 20);

    Cache::erase("q4_c");
    // Erasing a missing key does nothing; a second deletion would add another "q4_c" to the list.
    Cache::erase("q4_c");
    EXPECT_EQ(Cache::read("q4_c"), nullptr);

    int unowned = 5;
    // A null deleter leaves ownership with the caller, here a local variable.
    Cache::write("q1_unowned", &unowned, nullptr);
    Cache::clear();
    // First the replaced entry, then the erased one, then what clear() found, by key: q3_a before
    // q3_b, which runs the deleter of its second write.
    EXPECT_EQ(deleted, (std::vector<std::string>{"q3_b", "q4_c", "q3_a", "q3_b again"}));
    EXPECT_EQ(Cache::read("q3_a"), nullptr);
    EXPECT_EQ(unowned, 5);
}

} // namespace
