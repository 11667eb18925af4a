// Scheduler: per-frame updates in priority order, keyed callbacks with
// interval, repeat and delay, changes from inside callbacks, pausing, and the
// main-thread task queue.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/time/Scheduler.h"

using namespace eng;

namespace {

// Drives a Scheduler by hand: a test registers callbacks, calls update with a made-up time step,
// and checks which ones ran, in what order and with what elapsed time. No clock is read, so timing
// depends on the steps alone. A keyed callback is identified by its target's address together with
// its key. Tasks for the main thread take a separate path: performInMainThread queues them, also
// from other threads, and runPendingTasks runs them. The last test lets a Node register its
// callback with such a scheduler.
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler = Scheduler::create(); }
    RefPtr<Scheduler> scheduler;
    // Only the addresses matter; the values are never read.
    int a = 0, b = 0, c = 0; // distinct targets
};

} // namespace

TEST_F(SchedulerTest, UpdatesRunByPriorityThenInSchedulingOrder) {
    std::vector<std::string> order;
    scheduler->scheduleUpdate(&a, 5, false, [&](float) { order.push_back("a5"); });
    // Added second but run first because of its lower priority. The two at 5 tie and keep the
    // order in which they were scheduled.
    scheduler->scheduleUpdate(&b, -1, false, [&](float) { order.push_back("b-1"); });
    scheduler->scheduleUpdate(&c, 5, false, [&](float) { order.push_back("c5"); });
    scheduler->update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"b-1", "a5", "c5"}));
}

TEST_F(SchedulerTest, IntervalRepeatAndDelay) {
    struct Case {
        const char* name;
        float interval;
        // Counts the runs after the first one, so 2 means three firings.
        unsigned repeat;
        float delay;
        std::vector<int> firingFrames; // 1-based frames of 0.1 s each, over 12 frames
    };
    // A delay replaces the first interval and is not added to it: with delay 0.5 and interval 0.3
    // the first run is in frame 5, the next three frames later in frame 8, and a repeat of 1 ends
    // it there.
    const Case cases[] = {
        {"every frame", 0, REPEAT_FOREVER, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"once at once", 0, 0, 0, {1}},
        {"once after a delay", 0, 0, 0.3f, {3}},
        {"interval forever", 0.4f, REPEAT_FOREVER, 0, {4, 8, 12}},
        {"interval twice more", 0.2f, 2, 0, {2, 4, 6}},
        {"delay then interval", 0.3f, 1, 0.5f, {5, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RefPtr<Scheduler> s = Scheduler::create();
        std::vector<int> fired;
        int frame = 0;
        // The frame number is captured by reference, so each firing records the frame that is
        // current at that moment.
        s->schedule([&](float) { fired.push_back(frame); }, &a, k.interval, k.repeat, k.delay, false, "key");
        // Sums of 0.1f can fall just short of a limit such as 0.4f and shift a firing by one
        // frame. The tiny extra prevents this, and over 12 frames it adds up to far less than one
        // frame.
        for (frame = 1; frame <= 12; ++frame) s->update(0.1f + 1e-6f);
        EXPECT_EQ(fired, k.firingFrames);
    }
}

TEST_F(SchedulerTest, CallbackGetsTheTimeSinceItsLastRun) {
    std::vector<float> elapsed;
    scheduler->schedule([&](float dt) { elapsed.push_back(dt); }, &a, 0.25f, REPEAT_FOREVER, 0, false, "k");
    // Steps of 0.125 are exact in binary, so two of them reach 0.25 exactly and four give two
    // firings. The callback gets 0.25, the time since its last run, and not the length of the
    // frame.
    for (int i = 0; i < 4; ++i) scheduler->update(0.125f);
    ASSERT_EQ(elapsed.size(), 2u);
    EXPECT_FLOAT_EQ(elapsed[0], 0.25f);
}

TEST_F(SchedulerTest, KeysAreUniquePerTarget) {
    int first = 0, second = 0, other = 0;
    scheduler->schedule([&](float) { ++first; }, &a, 0, REPEAT_FOREVER, 0, false, "k");
    // The same key on the same target replaces the first callback, while the same key on another
    // target is a separate entry.
    scheduler->schedule([&](float) { ++second; }, &a, 0, REPEAT_FOREVER, 0, false, "k");
    scheduler->schedule([&](float) { ++other; }, &b, 0, REPEAT_FOREVER, 0, false, "k");
    scheduler->update(0.1f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(scheduler->isScheduled("k", &a));
    scheduler->unschedule("k", &a);
    EXPECT_FALSE(scheduler->isScheduled("k", &a));
    EXPECT_TRUE(scheduler->isScheduled("k", &b));
}

TEST_F(SchedulerTest, UnschedulingFromInsideCallbacks) {
    int self = 0, victim = 0;
    scheduler->schedule(
        [&](float) {
            ++self;
            // The callback removes its own entry and then goes on using its captures, so the
            // scheduler must keep the function alive until it returns.
            scheduler->unschedule("self", &a);
            scheduler->unschedule("victim", &b);
        },
        &a, 0, REPEAT_FOREVER, 0, false, "self");
    scheduler->schedule([&](float) { ++victim; }, &b, 0, REPEAT_FOREVER, 0, false, "victim");
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(victim, 0); // unscheduled before its turn in the same frame
}

TEST_F(SchedulerTest, CallbackThatReschedulesItselfRunsNextFrame) {
    int runs = 0;
    // A named std::function, captured by reference, lets the callback pass itself on again. It has
    // to outlive the updates below.
    std::function<void(float)> again = [&](float) {
        ++runs;
        // This uses the key of the entry that is just finishing. The new entry must neither run in
        // the same update, which would never end, nor be removed along with the old one.
        scheduler->schedule(again, &a, 0, 0, 0, false, "again");
    };
    scheduler->schedule(again, &a, 0, 0, 0, false, "again");
    scheduler->update(0.1f);
    EXPECT_EQ(runs, 1);
    scheduler->update(0.1f);
    EXPECT_EQ(runs, 2);
}

TEST_F(SchedulerTest, PausedTargetsWaitAndTimeScaleScales) {
    float total = 0;
    scheduler->scheduleUpdate(&a, 0, false, [&](float dt) { total += dt; });
    scheduler->pauseTarget(&a);
    scheduler->update(1);
    EXPECT_EQ(total, 0);
    scheduler->resumeTarget(&a);
    scheduler->setTimeScale(0.5f);
    scheduler->update(1);
    // The second spent paused is not made up for: only the later step counts, 1 * 0.5 = 0.5.
    EXPECT_FLOAT_EQ(total, 0.5f);
}

TEST_F(SchedulerTest, TasksFromAnotherThreadRunInOrderOnTheCallingThread) {
    std::vector<int> seen;
    // Written by the producer and read here, so it must be atomic. The plain variables are touched
    // only by the tasks, which are meant to run on this thread.
    std::atomic<bool> done{false};
    const auto mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    std::thread producer([&] {
        for (int i = 0; i < 500; ++i) {
            // The index is captured by value because the loop has moved on by the time the task
            // runs.
            scheduler->performInMainThread([&, i] {
                seen.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
            });
        }
        done = true;
    });
    while (!done) scheduler->runPendingTasks();
    producer.join();
    // Tasks queued after the loop's last run, but before the flag was seen, are still waiting;
    // this run picks them up.
    scheduler->runPendingTasks();
    ASSERT_EQ(seen.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);
    EXPECT_TRUE(allOnMain);
}

TEST_F(SchedulerTest, TaskQueuedByATaskWaitsForTheNextRun) {
    int second = 0;
    // The inner task is queued while the first run is under way. A run takes only what was waiting
    // when it began, so a task that queues itself again cannot keep it going for ever.
    scheduler->performInMainThread([&] { scheduler->performInMainThread([&] { ++second; }); });
    scheduler->runPendingTasks();
    EXPECT_EQ(second, 0);
    scheduler->runPendingTasks();
    EXPECT_EQ(second, 1);
}

TEST(NodeSchedulingTest, NodeCallbacksWaitUntilItRunsAndStopOnCleanup) {
    RefPtr<Scheduler> scheduler = Scheduler::create();
    RefPtr<Node> node = Node::create();
    // Set before the callback is scheduled, so that it lands in the scheduler this test updates.
    node->setScheduler(scheduler);
    int calls = 0;
    node->schedule([&](float) { ++calls; }, "tick");
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 0); // not in a running scene yet
    node->onEnter();
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    node->onExit();
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    // The node is running again here, so the silence that follows comes from cleanup and not from
    // being outside a scene.
    node->onEnter();
    node->cleanup();
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(node->isScheduled("tick"));
}
