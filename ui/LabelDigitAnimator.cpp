/*
 * Tweens a float from start to end value and turns it into label text once per frame. Each `init`
 * overload fills one of the two label references, and both text writers go through `_setText`,
 * which serves whichever is set. `run` starts the tween, `update` polls it, and a closing callback
 * writes the last text.
 */
#include "ui/LabelDigitAnimator.h"

#include <cmath>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/text/Label.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "ui/FastLabel.h"

LabelDigitAnimator* LabelDigitAnimator::create(eng::Label* label, int tag) {
    return eng::createAutoreleased<LabelDigitAnimator>(label, tag);
}

LabelDigitAnimator* LabelDigitAnimator::create(FastLabel* label, int tag) {
    return eng::createAutoreleased<LabelDigitAnimator>(label, tag);
}

bool LabelDigitAnimator::init(eng::Label* label, int tag) {
    _label = label;
    return _initAnimator(tag);
}

bool LabelDigitAnimator::init(FastLabel* label, int tag) {
    _fastLabel = label;
    return _initAnimator(tag);
}

bool LabelDigitAnimator::_initAnimator(int tag) {
    if (!kel::TweenNode::init()) return false;
    setTag(tag);
    scheduleUpdate();
    return true;
}

void LabelDigitAnimator::run(int from, int to, const std::string& suffix, float duration) {
    _suffix = suffix;
    // The first frame shows `from`, whatever was counted before.
    _customValue = static_cast<float>(from);
    // The ease-out makes the count fast at first: from 0 to 10, half the duration gives 10 ×
    // sin(45°) = 7.07, shown as 7.
    auto* count = eng::EaseSineOut::create(
        eng::ActionTween::create(duration, "custom", static_cast<float>(from), static_cast<float>(to)));
    // Built from the int, since a float cannot hold each integer above 16,777,216.
    auto* finish = eng::CallFunc::create([this, to] { _setText(kel::intToString(to) + _suffix); });
    kel::replaceAction(this, COUNT_ACTION_TAG, eng::Sequence::create(count, finish));
}

void LabelDigitAnimator::stop() { stopActionByTag(COUNT_ACTION_TAG); }

bool LabelDigitAnimator::isCounting() const { return getActionByTag(COUNT_ACTION_TAG) != nullptr; }

void LabelDigitAnimator::update(float) {
    // Without a running count the label is left alone, so text set elsewhere stays.
    if (!isCounting()) return;
    _setText(kel::intToString(static_cast<int>(std::lround(_customValue))) + _suffix);
}

void LabelDigitAnimator::_setText(const std::string& text) {
    if (_label) _label->setString(text);
    if (_fastLabel) _fastLabel->setText(text);
}
