/*
 * Calls per-frame callbacks and keyed timers on behalf of opaque target pointers, and holds a
 * queue of tasks handed over from other threads. update() walks copies of both lists, so callbacks
 * may schedule and unschedule freely. Removal marks an entry dead, which stops it at once, and
 * _purgeDead() erases it when no update is running. The mutex guards the task queue alone, so the
 * rest belongs to a single thread. update() does not run the queued tasks; runPendingTasks() must
 * be called for that.
 */
#include "engine/time/Scheduler.h"

#include <algorithm>

namespace eng {

Scheduler* Scheduler::create() {
    auto* scheduler = new Scheduler();
    scheduler->autorelease();
    return scheduler;
}

bool Scheduler::_isPaused(void* target) const {
    auto it = _pausedTargets.find(target);
    return it != _pausedTargets.end() && it->second;
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, std::function<void(float)> callback) {
    // A target has at most one live update entry, so scheduling again replaces the old one.
    unscheduleUpdate(target);
    // Pausing applies to the whole target, its timers included. Passing false does not lift an
    // earlier pause.
    if (paused) _pausedTargets[target] = true;
    auto entry = std::make_shared<UpdateEntry>(UpdateEntry{target, priority, std::move(callback)});
    // Keep the list ordered by priority; equal priorities in scheduling order.
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), priority,
                                [](int p, const std::shared_ptr<UpdateEntry>& e) { return p < e->priority; });
    _updates.insert(pos, std::move(entry));
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& entry : _updates) {
        if (entry->target == target && !entry->dead) {
            // The copy that update() walks shares this entry, so the flag also prevents a call
            // still due in the current frame.
            entry->dead = true;
            _hasDead = true;
        }
    }
    if (!_updating) _purgeDead();
}

void Scheduler::schedule(std::function<void(float)> callback, void* target, float interval, unsigned repeat,
                         float delay, bool paused, const std::string& key) {
    // Key and target together identify a timer; scheduling the pair again starts afresh and loses
    // the time already counted.
    unschedule(key, target);
    if (paused) _pausedTargets[target] = true;
    auto timer = std::make_shared<Timer>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(callback);
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->repeat = repeat;
    // Without a delay the first call comes after one interval. With interval 1 and delay 3 the
    // calls come at about 3, 4 and 5 seconds.
    timer->delayDone = delay <= 0;
    _timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    for (auto& timer : _timers) {
        if (timer->target == target && !timer->dead && timer->key == key) {
            timer->dead = true;
            _hasDead = true;
        }
    }
    if (!_updating) _purgeDead();
}

void Scheduler::unscheduleTimersForTarget(void* target) {
    for (auto& timer : _timers) {
        if (timer->target == target && !timer->dead) {
            timer->dead = true;
            _hasDead = true;
        }
    }
    if (!_updating) _purgeDead();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    unscheduleTimersForTarget(target);
    unscheduleUpdate(target);
    // The pause goes as well, so whatever is scheduled for this target later starts running.
    _pausedTargets.erase(target);
}

void Scheduler::unscheduleAll() {
    for (auto& timer : _timers) timer->dead = true;
    for (auto& entry : _updates) entry->dead = true;
    _hasDead = true;
    _pausedTargets.clear();
    if (!_updating) _purgeDead();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    // Dead timers can stay in the list until the purge, so they have to be excluded here.
    return std::any_of(_timers.begin(), _timers.end(),
                       [&](const auto& t) { return t->target == target && !t->dead && t->key == key; });
}

void Scheduler::pauseTarget(void* target) { _pausedTargets[target] = true; }

void Scheduler::resumeTarget(void* target) { _pausedTargets.erase(target); }

bool Scheduler::isTargetPaused(void* target) const { return _isPaused(target); }

void Scheduler::_purgeDead() {
    if (!_hasDead) return;
    std::erase_if(_updates, [](const auto& e) { return e->dead; });
    std::erase_if(_timers, [](const auto& t) { return t->dead; });
    _hasDead = false;
}

void Scheduler::update(float dt) {
    dt *= _timeScale;
    // A callback may call update() itself. The inner call then leaves the flag set, and the purge
    // waits for the outermost one.
    const bool wasUpdating = _updating;
    _updating = true;

    // Per-frame updates. Entries added meanwhile wait for the next frame.
    const auto updates = _updates;
    for (const auto& entry : updates) {
        if (entry->dead || _isPaused(entry->target)) continue;
        entry->callback(dt);
    }

    // Keyed callbacks, in order of scheduling.
    const auto timers = _timers;
    // This copy is taken after the per-frame callbacks, so a timer they add already counts this
    // frame, while one added by a timer callback waits for the next.
    for (const auto& timer : timers) {
        if (timer->dead || _isPaused(timer->target)) continue;
        // Reached only by timers that are not paused, so a pause stops the clock as well as the
        // calls.
        timer->elapsed += dt;
        bool fire = false;
        if (!timer->delayDone) {
            if (timer->elapsed >= timer->delay) {
                timer->delayDone = true;
                fire = true;
            }
        } else if (timer->elapsed >= timer->interval) {
            fire = true;
        }
        if (!fire) continue;
        const float elapsed = timer->elapsed;
        // Counting restarts at zero and the excess is not carried over: with interval 0.5 and
        // frames of 0.3 the callback receives 0.6. A long frame gives one call, not several.
        timer->elapsed = 0;
        // `repeat` counts the calls after the first: 2 gives three calls and 0 gives one.
        const bool last = timer->repeat != REPEAT_FOREVER && timer->timesRun >= timer->repeat;
        ++timer->timesRun;
        if (last) {
            // Marked before the call, so the last callback can schedule the same key again without
            // the new timer being affected.
            timer->dead = true;
            _hasDead = true;
        }
        // Keep the timer alive through the call: the callback may unschedule it.
        std::shared_ptr<Timer> keep = timer;
        keep->callback(elapsed);
    }

    _updating = wasUpdating;
    if (!_updating) _purgeDead();
}

void Scheduler::performInMainThread(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(_taskMutex);
    _tasks.push_back(std::move(task));
}

void Scheduler::runPendingTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(_taskMutex);
        // Swapped out under the lock but run without it, so a task may queue another without
        // deadlock; that one waits for the next call.
        tasks.swap(_tasks);
    }
    for (auto& task : tasks) task();
}

std::size_t Scheduler::getPendingTaskCount() const {
    std::lock_guard<std::mutex> lock(_taskMutex);
    return _tasks.size();
}

} // namespace eng
