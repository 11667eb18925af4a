#pragma once
// Counts a number on a text label from one value to another over time
// (berry counters, prices, results) by tweening its custom value.
//
// The animator must be in the scene graph (usually beside its label) for its
// per-frame update and actions to run. While counting, each frame shows the
// custom value rounded to the nearest integer (halves away from zero) and the
// suffix; at the end the label shows exactly the target value and the suffix.
// The animator keeps its label alive. Main thread only.

#include <string>

#include "engine/base/Ref.h"
#include "kel/TweenNode.h"

namespace eng {
class Label;
}
class FastLabel;

class LabelDigitAnimator : public kel::TweenNode {
public:
    // An animator for an engine text label or a FastLabel, given the tag
    // (callers look it up by tag).
    static LabelDigitAnimator* create(eng::Label* label, int tag);
    static LabelDigitAnimator* create(FastLabel* label, int tag);
    bool init(eng::Label* label, int tag);
    bool init(FastLabel* label, int tag);

    // Counts from `from` to `to` over `duration` seconds with a sine ease-out
    // (action tag 0), restarting from `from` if already counting.
    void run(int from, int to, const std::string& suffix, float duration);
    // Stops counting; the label keeps what it shows.
    void stop();
    bool isCounting() const;

    void update(float dt) override;

    static constexpr int COUNT_ACTION_TAG = 0;

private:
    bool _initAnimator(int tag);
    void _setText(const std::string& text);

    eng::RefPtr<eng::Label> _label;
    eng::RefPtr<FastLabel> _fastLabel;
    std::string _suffix;
};
