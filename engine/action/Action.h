#pragma once
// Actions change a node over time; the node's action manager steps them.
//
// Timing: the step on which an action starts shows its start state (time 0);
// every later step adds the frame's dt, and the action ends on the step where
// its elapsed time reaches its duration, showing its exact end state. Composite
// actions (sequence, spawn, repeat) compute their children from their own
// elapsed time, so composition adds no frames.

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    // Called by the action manager before the first step.
    virtual void startWithTarget(Node* target);
    // Called when the action ends or is stopped; the target is forgotten.
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Shows the action at normalised time t in 0..1.
    virtual void update(float t) { (void)t; }
    virtual bool isDone() const = 0;

    Node* getTarget() const { return _target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }

protected:
    float _duration = 0;
};

// An action that runs over its duration.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _started && _elapsed >= _duration; }
    float getElapsed() const { return _elapsed; }

protected:
    bool initWithDuration(float duration);

    float _elapsed = 0;
    bool _firstTick = true;
    bool _started = false;
};

// An action that happens at once.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _done; }

private:
    bool _done = false;
};

// Runs its actions one after another.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    bool init(const std::vector<FiniteTimeAction*>& actions);

protected:
    ~Sequence() override;

    std::vector<FiniteTimeAction*> _actions;
    std::vector<float> _ends; // cumulative end time of each action
    int _current = -1;        // index of the action started last
};

// Runs its actions at the same time; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... A>
    static Spawn* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    bool init(const std::vector<FiniteTimeAction*>& actions);

protected:
    ~Spawn() override;

    std::vector<FiniteTimeAction*> _actions;
    std::vector<bool> _finished;
};

// Runs an action `times` times in a row.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    bool init(FiniteTimeAction* action, unsigned times);

protected:
    ~Repeat() override;

    FiniteTimeAction* _inner = nullptr;
    unsigned _times = 0;
    unsigned _completed = 0;
};

// Runs an interval action again and again until stopped; time left over at the
// end of one round carries into the next.
class RepeatForever : public Action {
public:
    static RepeatForever* create(ActionInterval* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

    bool init(ActionInterval* action);

protected:
    ~RepeatForever() override;

    ActionInterval* _inner = nullptr;
};

// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);

    bool init(float duration) { return initWithDuration(duration); }
};

} // namespace eng
