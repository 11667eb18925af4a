// Event dispatch: fixed priorities, scene-graph priority, swallowing, changes
// during dispatch, keyboard and custom events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/event/EventDispatcher.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

using namespace eng;

namespace {

// Sends hand-made touch, key and custom events through a private EventDispatcher and checks which
// handlers ran and in what order, usually by the strings they append to a shared log. A test
// registers its listeners, dispatches, then compares the log at once, because handlers run inside
// the dispatch call. The log is cleared where a later phase has to be judged alone. Listeners are
// created autoreleased, so once the pool is drained the dispatcher's reference is what keeps a
// registered one alive.
class EventDispatcherTest : public ::testing::Test {
protected:
    // Removing the listeners first drops the dispatcher's references, and the drain then drops the
    // pool's. Some handlers capture locals of the test body, which are gone by now, so no event
    // may be dispatched from here on.
    void TearDown() override {
        dispatcher.removeAllEventListeners();
        AutoreleasePool::getInstance().drain();
    }

    // A touch listener that logs its name and claims touches when asked to.
    EventListenerTouchOneByOne* touchListener(const std::string& name, bool claim, bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        // The name and the claim are captured by value because the handler runs long after these
        // parameters are gone. The returned claim decides whether the later phases of this touch
        // come to this listener.
        listener->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + ":began");
            return claim;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        listener->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        listener->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        return listener;
    }

    // Calls with the same id play the phases of one finger. Each call builds a new Touch, so a
    // claim made at BEGAN is carried to later calls by the id. The touch and the event live on the
    // stack, so a handler must not keep their pointers.
    void touch(EventTouch::EventCode code, int id = 0) {
        Touch t(id, {10, 10});
        EventTouch event(code, {&t});
        dispatcher.dispatchEvent(&event);
    }

    EventDispatcher dispatcher;
    std::vector<std::string> log;
};

} // namespace

TEST_F(EventDispatcherTest, FixedPrioritiesAscendingAndSwallowingStopsTheTouch) {
    // The listeners are added in the reverse of the expected order, so the order of registration
    // alone could not make this test pass.
    dispatcher.addEventListenerWithFixedPriority(touchListener("p2", true, false), 2);
    dispatcher.addEventListenerWithFixedPriority(touchListener("p1", true, true), 1);
    // This listener has swallowing on but refuses the touch: swallowing counts only together with
    // a claim, so p1 is still asked.
    dispatcher.addEventListenerWithFixedPriority(touchListener("n1", false, true), -1);
    touch(EventTouch::EventCode::BEGAN);
    // n1 refuses, p1 claims and swallows: p2 never hears of the touch.
    EXPECT_EQ(log, (std::vector<std::string>{"n1:began", "p1:began"}));
    log.clear();
    // The later phases go only to the listener that claimed the touch. n1 refused it and p2 was
    // never asked, so neither logs anything.
    touch(EventTouch::EventCode::MOVED);
    touch(EventTouch::EventCode::ENDED);
    EXPECT_EQ(log, (std::vector<std::string>{"p1:moved", "p1:ended"}));
}

TEST_F(EventDispatcherTest, ClaimedTouchesWithoutSwallowingReachLaterListeners) {
    // Without swallowing, the claim of a leaves the touch open to b, and both follow it to its end
    // in priority order.
    dispatcher.addEventListenerWithFixedPriority(touchListener("a", true, false), 1);
    dispatcher.addEventListenerWithFixedPriority(touchListener("b", true, false), 2);
    touch(EventTouch::EventCode::BEGAN);
    touch(EventTouch::EventCode::ENDED);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "b:began", "a:ended", "b:ended"}));
}

TEST_F(EventDispatcherTest, OnlyTheClaimedTouchIsFollowed) {
    dispatcher.addEventListenerWithFixedPriority(touchListener("a", true, true), 1);
    touch(EventTouch::EventCode::BEGAN, 0);
    log.clear();
    touch(EventTouch::EventCode::MOVED, 1); // a finger this listener never claimed
    EXPECT_TRUE(log.empty());
    // The claim on touch 0 outlives the stray move of touch 1, so its cancellation still arrives.
    touch(EventTouch::EventCode::CANCELLED, 0);
    EXPECT_EQ(log, std::vector<std::string>{"a:cancelled"});
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDispatchGetsNothingMore) {
    auto* second = touchListener("second", true, false);
    auto* first = EventListenerTouchOneByOne::create();
    // The handler runs while the dispatcher is part way through its listeners, with second still
    // to come. The pointer stays good after the removal because the pool has not been drained.
    first->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("first:began");
        dispatcher.removeEventListener(second);
        // Refusing the touch matters here: second's silence then comes from its removal and not
        // from a swallowed touch.
        return false;
    };
    dispatcher.addEventListenerWithFixedPriority(first, 1);
    dispatcher.addEventListenerWithFixedPriority(second, 2);
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log, std::vector<std::string>{"first:began"});
    EXPECT_EQ(dispatcher.getListenerCount(), 1u);
}

TEST_F(EventDispatcherTest, ListenerRemovingItselfMidTouchIsSafe) {
    auto* self = EventListenerTouchOneByOne::create();
    self->onTouchBegan = [&](Touch*, Event*) { return true; };
    // The removal drops the last reference while this very handler is running. The dispatcher has
    // to keep the listener alive until the handler returns, or the closure would be destroyed
    // under its own feet.
    self->onTouchEnded = [&, self](Touch*, Event*) {
        log.push_back("ended");
        dispatcher.removeEventListener(self);
    };
    dispatcher.addEventListenerWithFixedPriority(self, 1);
    AutoreleasePool::getInstance().drain(); // the dispatcher's reference is the only one
    touch(EventTouch::EventCode::BEGAN);
    touch(EventTouch::EventCode::ENDED);
    // The listener is gone by now, so this touch has to pass without reaching for it.
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log, std::vector<std::string>{"ended"});
    EXPECT_EQ(dispatcher.getListenerCount(), 0u);
}

TEST_F(EventDispatcherTest, ListenerAddedDuringDispatchWaitsForTheNextEvent) {
    auto* adder = EventListenerTouchOneByOne::create();
    adder->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("adder:began");
        // The count is 1 only on the first touch, so "late" is added once. Its priority 5 lies
        // behind the adder's 1, a place the running dispatch has not reached yet, and still it has
        // to wait.
        if (dispatcher.getListenerCount() == 1)
            dispatcher.addEventListenerWithFixedPriority(touchListener("late", false, false), 5);
        return false;
    };
    dispatcher.addEventListenerWithFixedPriority(adder, 1);
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log, std::vector<std::string>{"adder:began"});
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log, (std::vector<std::string>{"adder:began", "adder:began", "late:began"}));
}

TEST_F(EventDispatcherTest, SceneGraphListenersTopmostFirstBetweenNegativeAndPositive) {
    RefPtr<Scene> scene = Scene::create();
    Node* back = Node::create();
    Node* front = Node::create();
    Node* behind = Node::create();
    scene->addChild(back);
    scene->addChild(front);
    // back and front share a z, so front, added later and drawn on top, hears first. The z of -1
    // puts behind under both although it was added last.
    scene->addChild(behind, -1);
    // Entered by hand, as no application runs the scene here. Listeners bound to nodes that are
    // not running would stay silent.
    scene->onEnter();
    dispatcher.addEventListenerWithSceneGraphPriority(touchListener("back", false, false), back);
    dispatcher.addEventListenerWithSceneGraphPriority(touchListener("front", false, false), front);
    dispatcher.addEventListenerWithSceneGraphPriority(touchListener("behind", false, false), behind);
    dispatcher.addEventListenerWithFixedPriority(touchListener("fixed+", false, false), 1);
    dispatcher.addEventListenerWithFixedPriority(touchListener("fixed-", false, false), -5);
    // Each listener refuses the touch, so it travels through the whole list and the log shows the
    // complete order.
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log,
              (std::vector<std::string>{"fixed-:began", "front:began", "back:began", "behind:began", "fixed+:began"}));
    scene->onExit();
}

TEST_F(EventDispatcherTest, SceneGraphListenerOfANodeOutsideARunningSceneIsSilent) {
    RefPtr<Node> loose = Node::create();
    dispatcher.addEventListenerWithSceneGraphPriority(touchListener("loose", true, true), loose);
    touch(EventTouch::EventCode::BEGAN);
    // The listener would claim and swallow, yet it is not even asked while its node is not
    // running.
    EXPECT_TRUE(log.empty());
    // Entering the node is enough to wake the listener; it is not registered a second time.
    loose->onEnter();
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log, std::vector<std::string>{"loose:began"});
    loose->onExit();
}

TEST_F(EventDispatcherTest, CustomEventsByNameWithPayload) {
    int payload = 42;
    std::vector<int> got;
    // The payload travels as an untyped pointer, so the handler must cast it to the type the
    // sender used. A local is good enough as payload because the handler runs before
    // dispatchCustomEvent returns.
    dispatcher.addCustomEventListener("alpha",
                                      [&](EventCustom* e) { got.push_back(*static_cast<int*>(e->getUserData())); });
    dispatcher.addCustomEventListener("beta", [&](EventCustom*) { got.push_back(-1); });
    dispatcher.dispatchCustomEvent("alpha", &payload);
    EXPECT_EQ(got, std::vector<int>{42});
    dispatcher.removeCustomEventListeners("alpha");
    // With the "alpha" listeners removed this adds nothing, while "beta" still answers: the result
    // is 42, -1 and not 42, 42, -1.
    dispatcher.dispatchCustomEvent("alpha", &payload);
    dispatcher.dispatchCustomEvent("beta");
    EXPECT_EQ(got, (std::vector<int>{42, -1}));
}

TEST_F(EventDispatcherTest, StopPropagationEndsDelivery) {
    auto* first = EventListenerKeyboard::create();
    first->onKeyReleased = [&](KeyCode key, Event* e) {
        log.push_back(key == KeyCode::BACK ? "first:back" : "first:other");
        // This ends delivery for the current event only, before priority 2 gets its turn.
        e->stopPropagation();
    };
    auto* second = EventListenerKeyboard::create();
    second->onKeyReleased = [&](KeyCode, Event*) { log.push_back("second"); };
    dispatcher.addEventListenerWithFixedPriority(first, 1);
    dispatcher.addEventListenerWithFixedPriority(second, 2);
    EventKeyboard pressed(KeyCode::BACK, true);
    dispatcher.dispatchEvent(&pressed); // no pressed handlers: nothing
    EventKeyboard released(KeyCode::BACK, false);
    dispatcher.dispatchEvent(&released);
    EXPECT_EQ(log, std::vector<std::string>{"first:back"});
}

TEST_F(EventDispatcherTest, DisabledListenerIsSkippedButStaysRegistered) {
    auto* listener = touchListener("x", true, true);
    dispatcher.addEventListenerWithFixedPriority(listener, 1);
    listener->setEnabled(false);
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(listener->isRegistered());
    // No second registration is needed: the listener kept its place while it was disabled.
    listener->setEnabled(true);
    touch(EventTouch::EventCode::BEGAN);
    EXPECT_EQ(log, std::vector<std::string>{"x:began"});
}
