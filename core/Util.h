#pragma once
// Utility functions shared by the game's parts. Static members only; main
// thread only (the random draws use the engine's shared random engine).

#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace kel {
class TweenNode;
}

class Util {
public:
    Util() = delete;

    // A uniformly random integer from min to max inclusive other than
    // `except`. The range must hold another value (an `except` outside the
    // range leaves the whole range).
    static int randomExcept(int min, int max, int except);

    // The ASCII digits of the text in order, read as one decimal number; 0
    // when there are none (3 from "q3"). Saturates at the largest int.
    static int extractNumberFromString(const std::string& text);

    // `count` points of the cubic Bezier p0..p3: for i = 0 .. count - 2 the
    // curve at t_i (t_0 = 0, t_(i+1) = t_i + 1 / (count - 1), accumulated in
    // single precision), and p3 exactly as the last point. count >= 1.
    static std::vector<eng::Vec2> getPointsFromCubicBezier(const eng::Vec2& p0, const eng::Vec2& p1,
                                                           const eng::Vec2& p2, const eng::Vec2& p3, int count);

    // The idle breathing of a node: its vertical scale starts at `scale`, then
    // the two axes swing between 1 and `scale` in opposite phase with a
    // period of `duration` seconds (sine in-out tweens on "scaleX" and
    // "scaleY"), forever. The action is untagged. The game uses (node, 2, 0.975).
    static void bindWobbleAnimation(kel::TweenNode* node, float duration, float scale);
};
