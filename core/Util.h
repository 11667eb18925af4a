#pragma once
// Utility functions shared by the game's parts. Static members only; main
// thread only (the random draws use the engine's shared random engine).

#include <string>
#include <vector>

#include "engine/base/Types.h"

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
};
