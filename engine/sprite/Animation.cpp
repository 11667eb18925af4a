/*
 * Plays a list of sprite frames as an interval action. The list holds a reference to each of its
 * frames, and the action holds one to the list. Initialising the action turns the delays into
 * cumulative end points and fixes the duration, so the frames, delays and loop count should be
 * settled by then. Each update maps the overall progress to a position within one loop and looks
 * up the frame there.
 */
#include "engine/sprite/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"

namespace eng {

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned loops) {
    return createAutoreleased<Animation>(frames, delayPerUnit, loops);
}

bool Animation::init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    for (SpriteFrame* frame : frames) addSpriteFrame(frame);
    return true;
}

Animation::~Animation() {
    for (Frame& f : _frames) f.frame->release();
}

void Animation::addSpriteFrame(SpriteFrame* frame, float delayUnits) {
    if (!frame) return;
    frame->retain();
    _frames.push_back({frame, delayUnits});
}

float Animation::getTotalDelayUnits() const {
    float total = 0;
    for (const Frame& f : _frames) total += f.delayUnits;
    return total;
}

Animate* Animate::create(Animation* animation) { return createAutoreleased<Animate>(animation); }

bool Animate::init(Animation* animation) {
    if (!animation) return false;
    animation->retain();
    _animation = animation;
    const float units = animation->getTotalDelayUnits();
    float acc = 0;
    for (const Animation::Frame& f : animation->getFrames()) {
        acc += f.delayUnits;
        // Delays of 1, 1 and 2 units give the ends 0.25, 0.5 and 1. With no total delay every end
        // is 1, which avoids a division by zero.
        _splits.push_back(units > 0 ? acc / units : 1.0f);
    }
    // A loop count of 0 plays once; update() applies the same minimum.
    return initWithDuration(animation->getDuration() * static_cast<float>(std::max(1u, animation->getLoops())));
}

Animate::~Animate() {
    if (_original) _original->release();
    if (_animation) _animation->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No frame index equals -1, so the first update sets a frame even when the action is started
    // again.
    _current = -1;
    // A start without a stop in between would otherwise leak the reference to the earlier frame.
    if (_original) {
        _original->release();
        _original = nullptr;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(target); sprite && _animation->getRestoreOriginalFrame()) {
        _original = sprite->getSpriteFrame();
        if (_original) _original->retain();
    }
}

void Animate::stop() {
    if (auto* sprite = dynamic_cast<Sprite*>(_target); sprite && _original) sprite->setSpriteFrame(_original);
    if (_original) {
        _original->release();
        _original = nullptr;
    }
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(_target);
    const auto& frames = _animation->getFrames();
    if (!sprite || frames.empty()) return;
    const float loops = static_cast<float>(std::max(1u, _animation->getLoops()));
    // Position within the current loop; the very end shows the last frame.
    float local = t * loops;
    // With 3 loops, t = 0.5 gives 1.5 and thus 0.5 within the second loop. At t = 1 the fraction
    // would be 0 and bring back the first frame.
    local = t >= 1.0f ? 1.0f : local - std::floor(local);
    int index = 0;
    while (index + 1 < static_cast<int>(frames.size()) && local >= _splits[static_cast<std::size_t>(index)]) ++index;
    if (index != _current) {
        _current = index;
        sprite->setSpriteFrame(frames[static_cast<std::size_t>(index)].frame);
    }
}

} // namespace eng
