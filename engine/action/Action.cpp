/*
 * Turns frame time into calls of update(t). ActionInterval::step() keeps the elapsed time, scales
 * it to 0..1 and hands it to the virtual update(), where subclasses do their work. Sequence, Spawn
 * and Repeat drive their children through startWithTarget(), update() and stop() directly, so a
 * child's own clock does not advance there; RepeatForever does step its child, because it needs
 * the child's elapsed time. A cleared _target means "stopped", and the composites test it after a
 * child's update, since a callback may have stopped them.
 */
#include "engine/action/Action.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace eng {

// --- Action -----------------------------------------------------------------------

void Action::startWithTarget(Node* target) {
    // stop() clears only this pointer; _originalTarget still names the node afterwards.
    _target = target;
    _originalTarget = target;
}

void Action::stop() { _target = nullptr; }

// --- ActionInterval -----------------------------------------------------------------

bool ActionInterval::initWithDuration(float duration) {
    // A negative duration becomes zero, which step() treats as finished at once.
    _duration = std::max(0.0f, duration);
    return true;
}

// Resets the clock completely, so the same object can be run again, as Repeat and RepeatForever do
// with their inner action.
void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
    _started = true;
}

void ActionInterval::step(float dt) {
    // The first step ignores dt so the start state is shown. With a duration of 1 and steps of
    // 0.5, t runs 0, 0.5, 1.
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0;
    } else {
        _elapsed += dt;
    }
    // Only t is clamped. _elapsed may run past the duration, and RepeatForever reads that surplus.
    // The test also avoids a division by zero.
    const float t = _duration > 0 ? std::clamp(_elapsed / _duration, 0.0f, 1.0f) : 1.0f;
    // A zero duration is done on its first step.
    if (_duration <= 0) _elapsed = 0;
    update(t);
}

// --- ActionInstant ------------------------------------------------------------------

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    // Set before update(), so isDone() is already true for code that update() calls.
    _done = true;
    update(1);
}

// --- Sequence ---------------------------------------------------------------------

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createAutoreleased<Sequence>(actions);
}

// Null entries are skipped, and _ends stays parallel to _actions. Durations 1, 0 and 2 give ends
// 1, 1 and 3 and a total of 3.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    float total = 0;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        action->retain();
        _actions.push_back(action);
        total += action->getDuration();
        _ends.push_back(total);
    }
    return initWithDuration(total);
}

Sequence::~Sequence() {
    // Balances the retain() made for each stored action in init().
    for (auto* action : _actions) action->release();
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No child is started yet. Each starts only when its turn comes, so it reads the node as its
    // predecessor left it.
    _current = -1;
}

void Sequence::stop() {
    // Only the running child needs stopping, as earlier ones were stopped when they finished. The
    // upper bound covers a completed sequence, where _current equals the number of actions.
    if (_current >= 0 && _current < static_cast<int>(_actions.size())) _actions[_current]->stop();
    _current = -1;
    ActionInterval::stop();
}

// For durations 1, 0 and 2 and t = 0.5, now is 1.5: the first two actions finish in this call and
// the third gets (1.5 - 1) / 2 = 0.25. Actions passed over in a long step still get their
// update(1). A later, smaller t does not reopen finished actions.
void Sequence::update(float t) {
    Node* target = _target;
    const int count = static_cast<int>(_actions.size());
    const float now = t * _duration;
    if (_current < 0) {
        _current = 0;
        if (count > 0) _actions[0]->startWithTarget(target);
    }
    // Finish every action whose end has been reached (instant actions at a
    // boundary run exactly once), then show the one running now. A callback
    // may stop the sequence meanwhile; then the target is gone.
    while (_current < count) {
        FiniteTimeAction* action = _actions[_current];
        const float d = action->getDuration();
        const float end = _ends[_current];
        // Testing t as well lets the last update finish everything, even if rounding leaves now
        // just below an end.
        if (t >= 1.0f || now >= end) {
            action->update(1);
            // stop() has already stopped this child and set _current to -1. Going on would stop it
            // twice and then start the first action again.
            if (!_target) return;
            action->stop();
            ++_current;
            if (_current < count) _actions[_current]->startWithTarget(target);
            continue;
        }
        // For t of 0 or more, d is not zero here: a zero-length action ends where its predecessor
        // did, so the branch above has taken it.
        action->update((now - (end - d)) / d);
        return;
    }
}

// --- Spawn --------------------------------------------------------------------------

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) { return createAutoreleased<Spawn>(actions); }

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    float longest = 0;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        action->retain();
        _actions.push_back(action);
        longest = std::max(longest, action->getDuration());
    }
    // One flag per stored action, so null entries must be left out of both lists.
    _finished.assign(_actions.size(), false);
    return initWithDuration(longest);
}

Spawn::~Spawn() {
    for (auto* action : _actions) action->release();
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Clears the flags of an earlier run; otherwise a repeated spawn would skip its children.
    std::fill(_finished.begin(), _finished.end(), false);
    for (auto* action : _actions) action->startWithTarget(target);
}

void Spawn::stop() {
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        // Finished children were stopped in update() and must not be stopped again.
        if (!_finished[i]) _actions[i]->stop();
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    const float now = t * _duration;
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i]) continue;
        FiniteTimeAction* action = _actions[i];
        const float d = action->getDuration();
        // Each child is scaled to its own length. With durations 1 and 2 and t = 0.5, now is 1, so
        // the first child gets 1 and the second 0.5. At t = 1 no child is left below 1.
        const float local = d > 0 ? std::min(1.0f, now / d) : 1.0f;
        action->update(local);
        if (!_target) return;
        if (local >= 1.0f) {
            // Marked before stop(), so a stop of the whole spawn from inside that call would pass
            // this child over.
            _finished[i] = true;
            action->stop();
        }
    }
}

// --- Repeat -------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return createAutoreleased<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (!action) return false;
    _inner = action;
    _inner->retain();
    _times = times;
    return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat::~Repeat() {
    if (_inner) _inner->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _completed = 0;
    // With zero times the inner action is never started, and stop() and update() leave it alone
    // too.
    if (_times > 0) _inner->startWithTarget(target);
}

void Repeat::stop() {
    // True while a round is open; after the last round the inner action is already stopped.
    if (_completed < _times) _inner->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) {
    Node* target = _target;
    const float d = _inner->getDuration();
    const float now = t * _duration;
    while (_completed < _times) {
        const float roundStart = d * static_cast<float>(_completed);
        // With an inner duration of 2, three rounds and t = 0.5, now is 3: round 0 ends at 2, and
        // round 1 gets (3 - 2) / 2 = 0.5. An inner duration of zero makes all the rounds run in
        // the first update.
        if (t >= 1.0f || now >= roundStart + d) {
            _inner->update(1);
            if (!_target) return;
            _inner->stop();
            ++_completed;
            // Restarting makes the inner action read the node afresh, so relative actions add up
            // over the rounds.
            if (_completed < _times) _inner->startWithTarget(target);
            continue;
        }
        _inner->update((now - roundStart) / d);
        return;
    }
}

// --- RepeatForever -------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) { return createAutoreleased<RepeatForever>(action); }

bool RepeatForever::init(ActionInterval* action) {
    if (!action) return false;
    _inner = action;
    _inner->retain();
    return true;
}

RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}

void RepeatForever::startWithTarget(Node* target) {
    // There is no clock at this level; the inner action's elapsed time decides when a round ends.
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    Node* target = _target;
    _inner->step(dt);
    // Start the next round when one ends and carry the left-over time into it;
    // several short rounds may fit into one long step.
    while (_target && _inner->isDone()) {
        const float d = _inner->getDuration();
        // Must be read before the restart, which sets the elapsed time to zero. With a duration of
        // 1 and 2.5 elapsed, 1.5 is carried over: one more full round runs and the next stands at
        // 0.5.
        const float excess = _inner->getElapsed() - d;
        _inner->stop();
        _inner->startWithTarget(target);
        // Uses up the first tick, which ignores its dt; without it the carried time would be lost.
        _inner->step(0);
        // A zero-length inner action is done after every step, so the loop would not end without
        // the test on d.
        if (d <= 0 || excess <= 0 || !_target) break;
        _inner->step(excess);
    }
}

// --- DelayTime ---------------------------------------------------------------------

DelayTime* DelayTime::create(float duration) { return createAutoreleased<DelayTime>(duration); }

} // namespace eng
