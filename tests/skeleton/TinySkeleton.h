#pragma once
// The tiny fixture skeleton of tests/skeleton/fixtures: two bones ("root" at
// the origin, "arm" 20 to its right, turned 10°), two slots ("body" on root, 16 × 16 from
// an 8 × 8 red region; "hand" on arm, a 4 × 4 green region, or "hand_open",
// a 4 × 2 region stored rotated in the page: left half blue, right half
// white), size 40 × 20, and the animations "swing" (arm rotates 0 → 90 → 0
// over 2 s), "lift" (root moves smoothly to (10, 20) in 1 s; arm's scale
// steps to (2, 3) at 1 s), "wave" (hand shows hand_open from 0.5 s and
// nothing from 1 s; body fades from white to transparent black),
// "bow" (root turns 0 → 90 in 1 s), "turn_a" / "turn_b" (arm turned by
// 170° / −170°, zero length). Angles are offsets from the setup pose.

#include <string>

namespace eng {
class SkeletonData;
}

namespace tiny_skeleton {

// The fixture's JSON text.
std::string json();
// The fixture parsed without an atlas (poses work, nothing draws).
// Autoreleased; the application is made first.
eng::SkeletonData* parse(const std::string& text = json());
// Writes tiny.json, tiny.atlas and the page tiny.png into `dir`.
void writeFiles(const std::string& dir);

} // namespace tiny_skeleton
