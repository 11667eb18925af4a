/*
 * Holds independent helpers for random draws, digit parsing, curve sampling and a looping node
 * animation. They share no state, so they can be called in any order.
 */
#include "core/Util.h"

#include <cassert>
#include <climits>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/Random.h"
#include "kel/TweenNode.h"

int Util::randomExcept(int min, int max, int except) {
    if (min > max) std::swap(min, max);
    if (except < min || except > max) return eng::randomInt(min, max);
    assert(min < max && "Util::randomExcept needs a range with another value than the excluded one");
    if (min == max) return min;
    // Draw from a range one shorter and skip over the excluded value.
    const int value = eng::randomInt(min, max - 1);
    // For 1 to 5 without 3 the draw is from 1 to 4: 1 and 2 stay, 3 becomes 4 and 4 becomes 5, so
    // each allowed value has exactly one draw.
    return value >= except ? value + 1 : value;
}

int Util::extractNumberFromString(const std::string& text) {
    // Wider than int so that one more digit can be added to a value of up to INT_MAX before the
    // check below.
    long long number = 0;
    for (char c : text) {
        // Skips signs and separators too: "-1,250" gives 1250.
        if (c < '0' || c > '9') continue;
        number = number * 10 + (c - '0');
        if (number > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(number);
}

std::vector<eng::Vec2> Util::getPointsFromCubicBezier(const eng::Vec2& p0, const eng::Vec2& p1, const eng::Vec2& p2,
                                                      const eng::Vec2& p3, int count) {
    assert(count >= 1 && "Util::getPointsFromCubicBezier needs at least one point");
    std::vector<eng::Vec2> points;
    if (count < 1) return points;
    points.reserve(static_cast<std::size_t>(count));
    // A single point would mean dividing by zero here; the loop then does not run and the result
    // is just p3.
    const float step = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
    float t = 0;
    for (int i = 0; i < count - 1; ++i) {
        const float u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        points.emplace_back(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
        t += step;
    }
    points.push_back(p3);
    return points;
}

void Util::bindWobbleAnimation(kel::TweenNode* node, float duration, float scale) {
    if (!node) return;
    // Matches the first vertical tween's start value, so the node does not jump when the action
    // begins.
    node->setScaleY(scale);
    const float half = duration * 0.5f;
    auto tween = [half](const char* key, float from, float to) {
        return eng::EaseSineInOut::create(eng::ActionTween::create(half, key, from, to));
    };
    // With duration 2 and scale 0.975, scaleX reaches 0.975 after one second, just as scaleY
    // reaches 1; both are back at their start after two.
    auto* horizontal = eng::Sequence::create(tween("scaleX", 1, scale), tween("scaleX", scale, 1));
    auto* vertical = eng::Sequence::create(tween("scaleY", scale, 1), tween("scaleY", 1, scale));
    node->runAction(eng::RepeatForever::create(eng::Spawn::create(horizontal, vertical)));
}
