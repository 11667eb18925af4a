#pragma once
// Frame animation: an Animation lists sprite frames, each shown for a number of
// delay units of `delayPerUnit` seconds; Animate is the action that shows them
// on a sprite, all `loops` times.
//
// The step on which Animate starts shows the first frame. With
// restoreOriginalFrame the sprite gets back the frame it had before when the
// action stops. Targets that are not sprites are left alone. Both retain the
// frames; reference counted.

#include <vector>

#include "engine/action/Action.h"
#include "engine/base/Ref.h"

namespace eng {

class SpriteFrame;

class Animation : public Ref {
public:
    struct Frame {
        SpriteFrame* frame = nullptr; // retained
        float delayUnits = 1;
    };

    // Every frame one unit long.
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned loops = 1);
    bool init(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops);
    void addSpriteFrame(SpriteFrame* frame, float delayUnits = 1);

    const std::vector<Frame>& getFrames() const { return _frames; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float seconds) { _delayPerUnit = seconds; }
    unsigned getLoops() const { return _loops; }
    void setLoops(unsigned loops) { _loops = loops; }
    float getTotalDelayUnits() const;
    // Seconds of one loop.
    float getDuration() const { return getTotalDelayUnits() * _delayPerUnit; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }

    Animation() = default;

protected:
    ~Animation() override;

private:
    std::vector<Frame> _frames;
    float _delayPerUnit = 0;
    unsigned _loops = 1;
    bool _restoreOriginalFrame = false;
};

class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    bool init(Animation* animation);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    Animation* getAnimation() const { return _animation; }
    // Index of the frame shown last, −1 before the first.
    int getCurrentFrameIndex() const { return _current; }

protected:
    ~Animate() override;

private:
    Animation* _animation = nullptr;  // retained
    SpriteFrame* _original = nullptr; // retained while running
    std::vector<float> _splits;       // normalised end of each frame within one loop
    int _current = -1;
};

} // namespace eng
