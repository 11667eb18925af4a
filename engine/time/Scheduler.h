#pragma once
// Runs per-frame updates and keyed callbacks, and the main-thread task queue.
//
// The application owns one scheduler that it steps every frame; a scene may own
// more and step them itself (the game scene steps its world's scheduler with
// its own time). Targets are not retained: nodes unschedule themselves when
// they are cleaned up or destroyed. Everything but `performInMainThread` is
// main-thread only.

#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

inline constexpr unsigned REPEAT_FOREVER = std::numeric_limits<unsigned>::max();

class Scheduler : public Ref {
public:
    static Scheduler* create();

    // Advances every update and callback by dt × time scale. Callbacks and
    // updates may schedule and unschedule anything, themselves included.
    void update(float dt);

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    // Per-frame update: `callback(dt)` every update, lower priority first and
    // in order of scheduling within a priority. One per target.
    void scheduleUpdate(void* target, int priority, bool paused, std::function<void(float)> callback);
    void unscheduleUpdate(void* target);

    // A keyed callback of a target: runs first `delay` seconds after scheduling
    // (with delay 0: after `interval`, or next update when interval is 0), then
    // every `interval` seconds, `repeat` more times (REPEAT_FOREVER: until
    // unscheduled). The callback receives the time since its previous run.
    // Scheduling an existing key of the target replaces it.
    void schedule(std::function<void(float)> callback, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);
    // Every keyed callback of the target (its per-frame update stays).
    void unscheduleTimersForTarget(void* target);
    // Keyed callbacks and the per-frame update of the target.
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    bool isScheduled(const std::string& key, const void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Thread-safe: queues a task for the main thread. The application runs the
    // queue after the scheduler's update each frame (`runPendingTasks`).
    void performInMainThread(std::function<void()> task);
    // Runs the tasks queued so far, in order. Tasks queued while running wait
    // for the next call.
    void runPendingTasks();
    std::size_t getPendingTaskCount() const;

private:
    Scheduler() = default;

    struct Timer {
        void* target;
        std::string key;
        std::function<void(float)> callback;
        float interval, delay, elapsed = 0;
        unsigned repeat, timesRun = 0;
        bool delayDone;
        bool dead = false;
    };
    struct UpdateEntry {
        void* target;
        int priority;
        std::function<void(float)> callback;
        bool dead = false;
    };

    bool _isPaused(void* target) const;
    void _purgeDead();

    float _timeScale = 1;
    std::vector<std::shared_ptr<UpdateEntry>> _updates;
    std::vector<std::shared_ptr<Timer>> _timers;
    std::unordered_map<void*, bool> _pausedTargets; // target → paused
    bool _updating = false;
    bool _hasDead = false;

    mutable std::mutex _taskMutex;
    std::vector<std::function<void()>> _tasks;
};

} // namespace eng
