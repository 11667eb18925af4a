// Buttons driven by touches through the real event dispatcher: the press
// states and their feedback, locks, touch zones, visibility, fingers other
// than the first, and callbacks that change the scene.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "UiTestSupport.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "kel/Button.h"

using namespace ui_test;
using kel::Button;

namespace {

// Presses kel::Button with simulated fingers and compares either the ordered log of its callbacks
// or the scale, visibility and opacity of its nodes with the expected result. makeButton connects
// the callbacks to the fixture's log, a Finger sends the touches through the event dispatcher, and
// step lets the animations run between them. Callbacks are checked as whole sequences, so order
// counts as much as presence, and a test clears the log where only later calls matter. The gesture
// and touch zone suites run one test body over a table of cases.
constexpr float BX = 100, BY = 100, BW = 40, BH = 20; // the button: centre and content size
constexpr float PRESSED_SCALE = 0.9f;

// The 40 by 20 box around (100, 100) covers x 80 to 120 and y 90 to 110. The points are therefore
// (105, 105) and (85, 92) inside, (130, 100) 10 units past the right edge and (100, 140) 30 units
// past the upper edge.
const eng::Vec2 INSIDE{BX + 5, BY + 5};
const eng::Vec2 INSIDE_2{BX - 15, BY - 8};
const eng::Vec2 OUTSIDE{BX + 30, BY};
const eng::Vec2 OUTSIDE_2{BX, BY + 40};

// The press animation lasts 0.1 s, so step(10), about 0.17 s at 1/60 s a step, runs it to its end.
// Tests that look at the way there change the duration or take fewer steps.
Button::PressBehaviour scaleBehaviour() {
    Button::PressBehaviour b;
    b.type = Button::PressBehaviour::SCALE;
    b.duration = 0.1f;
    b.scale = PRESSED_SCALE;
    return b;
}

// The callbacks that makeButton registers capture this and write to the fixture's log, so a button
// made here must not be touched after its test has ended.
class ButtonTest : public UiTest {
protected:
    // A button at (BX, BY) in the scene whose callbacks write to the log.
    Button* makeButton(const Button::PressBehaviour& behaviour = scaleBehaviour(), int priority = 2,
                       eng::Node* parent = nullptr, const std::string& name = "") {
        // The name is captured by value because the callbacks run long after this call returns. It
        // prefixes each entry, so two buttons can share one log and still be told apart, as in
        // "b1:press" and "b2:press".
        Button* button = Button::create([this, name] { log.add(name + "trigger"); }, box(BW, BH), behaviour, priority);
        button->registerOnPress([this, name] { log.add(name + "press"); });
        // The flag becomes part of the entry, so one comparison of vectors checks both that the
        // release came and how it ended: true together with a trigger, false after sliding out or
        // a lock.
        button->registerOnRelease([this, name](bool t) { log.add(name + (t ? "release:true" : "release:false")); });
        button->registerOnHover([this, name] { log.add(name + "hover"); });
        button->registerOnUnhover([this, name] { log.add(name + "unhover"); });
        // The position is in the parent's space: under a moved or scaled parent the button is no
        // longer at (100, 100) for the finger.
        button->setPosition(BX, BY);
        (parent ? parent : scene())->addChild(button);
        // The parent owns the button from here on. The plain pointer is good while the button
        // stays a child; a test that removes it and goes on using it has to hold a reference of
        // its own.
        return button;
    }

    CallLog log;
};

using Calls = std::vector<std::string>;

} // namespace

// --- Press states -----------------------------------------------------------------------------

// Each finger gesture and what it calls, in order. "hover" marks the button
// going down (visual press), "unhover" going up.
struct GestureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    // Only a move reads its own point. The first step's point also places the finger before
    // anything is sent, so a list must not be empty and should begin with its 'd'.
    std::vector<std::pair<char, eng::Vec2>> steps; // d: down, m: move, u: up, c: cancel
    // An empty list means that the gesture must not reach the button at all.
    Calls calls;
};

// The parameter interface is mixed in beside the fixture, because ButtonTest already brings the
// GoogleTest base class with it.
class ButtonGestureTest : public ButtonTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(ButtonGestureTest, CallsInOrder) {
    makeButton();
    Finger finger(GetParam().steps.front().second);
    for (const auto& [op, at] : GetParam().steps) {
        switch (op) {
        case 'd': finger.down(); break;
        case 'm': finger.moveTo(at); break;
        case 'u': finger.up(); break;
        case 'c': finger.cancel(); break;
        }
    }
    // Comparing the whole vector also catches an extra call or two calls that changed places, not
    // just a missing one.
    EXPECT_EQ(log.calls, GetParam().calls);
}

// "press" comes once per touch, while "hover" and "unhover" follow the finger: sliding out and
// back in gives a second "hover" but no second "press". The trigger depends on where the touch
// ends, so it is absent after an end outside. A touch that began outside stays unclaimed even when
// it moves onto the button.
INSTANTIATE_TEST_SUITE_P(
    Gestures, ButtonGestureTest,
    ::testing::Values(GestureCase{"TapInside",
                                  {{'d', INSIDE}, {'u', INSIDE}},
                                  {"hover", "press", "trigger", "unhover", "release:true"}},
                      GestureCase{"MoveWithinStaysDown",
                                  {{'d', INSIDE}, {'m', INSIDE_2}, {'u', INSIDE_2}},
                                  {"hover", "press", "trigger", "unhover", "release:true"}},
                      GestureCase{"SlideOutAndReleaseOutside",
                                  {{'d', INSIDE}, {'m', OUTSIDE}, {'m', OUTSIDE_2}, {'u', OUTSIDE_2}},
                                  {"hover", "press", "unhover", "release:false"}},
                      GestureCase{"SlideOutAndBackIn",
                                  {{'d', INSIDE}, {'m', OUTSIDE}, {'m', INSIDE_2}, {'u', INSIDE_2}},
                                  {"hover", "press", "unhover", "hover", "trigger", "unhover", "release:true"}},
                      GestureCase{"CancelEndsLikeARelease",
                                  {{'d', INSIDE}, {'c', INSIDE}},
                                  {"hover", "press", "trigger", "unhover", "release:true"}},
                      GestureCase{"DownOutsideIsNotClaimed", {{'d', OUTSIDE}, {'m', INSIDE}, {'u', INSIDE}}, {}}),
    [](const auto& c) { return std::string(c.param.name); });

// Each step(10) outlasts the 0.1 s animation, so the checks see end states: 0.9 while the finger
// is on the button and 1 when it has slid off or been lifted.
TEST_F(ButtonTest, ScaleFeedbackGoesDownAndBackUp) {
    Button* button = makeButton();
    eng::Node* container = button->getContainer();
    Finger finger(INSIDE);
    finger.down();
    step(10);
    EXPECT_FLOAT_EQ(container->getScale(), PRESSED_SCALE);
    finger.moveTo(OUTSIDE);
    step(10);
    EXPECT_FLOAT_EQ(container->getScale(), 1.0f);
    finger.moveTo(INSIDE);
    step(10);
    EXPECT_FLOAT_EQ(container->getScale(), PRESSED_SCALE);
    finger.up();
    step(10);
    EXPECT_FLOAT_EQ(container->getScale(), 1.0f);
    // The content itself is never scaled: the animation acts on the container.
    EXPECT_FLOAT_EQ(button->getContent()->getScale(), 1.0f);
}

TEST_F(ButtonTest, PressScalesWithASineInOutOverTheDuration) {
    Button::PressBehaviour b = scaleBehaviour();
    // One second in steps of 0.05 s makes twenty steps, enough to look at chosen points of the
    // curve.
    b.duration = 1;
    Button* button = makeButton(b);
    eng::Node* container = button->getContainer();
    // No up is sent, so the button stays pressed for the rest of the test although the temporary
    // finger is gone.
    Finger(INSIDE).down();
    step(1, 0.05f); // the first step shows the start
    EXPECT_FLOAT_EQ(container->getScale(), 1.0f);
    step(5, 0.05f); // a quarter of the duration: (1 − cos 45°) / 2 of the way
    const float eased = (1 - std::cos(std::numbers::pi_v<float> / 4)) / 2;
    // (1 − cos 45°) / 2 is about 0.146, which makes the expected scale 1 − 0.1 × 0.146 ≈ 0.985. A
    // linear animation would be at 0.975 and fail.
    EXPECT_NEAR(container->getScale(), 1 - (1 - PRESSED_SCALE) * eased, 1e-4);
    // Together with the five steps before, these make 19 × 0.05 = 0.95 s after the start, just
    // short of the end. The single step that follows completes the second.
    step(14, 0.05f);
    EXPECT_GT(container->getScale(), PRESSED_SCALE) << "not there before the duration";
    step(1, 0.05f);
    EXPECT_FLOAT_EQ(container->getScale(), PRESSED_SCALE);
}

TEST_F(ButtonTest, ShortTapShowsTheWholeBounce) {
    Button* button = makeButton();
    eng::Node* container = button->getContainer();
    Finger finger(INSIDE);
    finger.down();
    step(1);
    // The first step only starts the animation. This one takes it a sixth of the way in time,
    // which the easing turns into (1 − cos 30°) / 2 ≈ 0.067 of the change, a scale near 0.993.
    step(1); // 1/60 s of a 0.1 s press animation
    EXPECT_GT(container->getScale(), 0.97f);
    finger.up();
    // No step lies between the up and this check: the scale has to jump to 0.9 within the up
    // itself, so that even a very quick tap shows a full release animation.
    EXPECT_FLOAT_EQ(container->getScale(), PRESSED_SCALE) << "the release starts from the pressed scale";
    // Two steps bring the release past its start but not to its end, hence the strict bounds on
    // both sides.
    step(2);
    const float midway = container->getScale();
    EXPECT_GT(midway, PRESSED_SCALE);
    EXPECT_LT(midway, 1.0f);
    step(10);
    EXPECT_FLOAT_EQ(container->getScale(), 1.0f);
}

TEST_F(ButtonTest, PressedNodeAtOnceSwapsContentAndPressedNode) {
    Button::PressBehaviour b;
    b.type = Button::PressBehaviour::PRESSED_NODE;
    // With no duration the swap must happen inside the touch call, which is why this test never
    // steps a frame.
    b.duration = 0;
    b.pressedNode = box(BW, BH);
    Button* button = makeButton(b);
    // Creating the button already hides the pressed node and makes it a child of the container;
    // the caller does neither.
    EXPECT_FALSE(b.pressedNode->isVisible());
    EXPECT_EQ(b.pressedNode->getParent(), button->getContainer());
    Finger finger(INSIDE);
    finger.down();
    EXPECT_TRUE(b.pressedNode->isVisible());
    EXPECT_FALSE(button->getContent()->isVisible());
    finger.moveTo(OUTSIDE);
    EXPECT_FALSE(b.pressedNode->isVisible());
    EXPECT_TRUE(button->getContent()->isVisible());
}

TEST_F(ButtonTest, PressedNodeFadesInOverTheContentAndOutAgain) {
    Button::PressBehaviour b;
    b.type = Button::PressBehaviour::PRESSED_NODE;
    b.duration = 0.1f;
    b.pressedNode = box(BW, BH);
    Button* button = makeButton(b);
    // Drawn above the content.
    const auto& children = button->getContainer()->getChildren();
    // An assertion rather than an expectation, since the next lines index both children.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], button->getContent());
    EXPECT_EQ(children[1], b.pressedNode);

    Finger finger(INSIDE);
    finger.down();
    EXPECT_TRUE(b.pressedNode->isVisible());
    // The node is switched to visible at once but starts fully transparent, so nothing flashes up
    // before the fade has run.
    EXPECT_EQ(b.pressedNode->getOpacity(), 0);
    step(10);
    EXPECT_EQ(b.pressedNode->getOpacity(), 255);
    // Unlike the swap without a duration, a fade leaves the content visible underneath, so the
    // button does not turn see-through halfway.
    EXPECT_TRUE(button->getContent()->isVisible());
    finger.up();
    EXPECT_EQ(b.pressedNode->getOpacity(), 255);
    // Far enough for the opacity to have dropped, but too early for the node to be hidden. That
    // happens only when the fade out is over.
    step(3);
    EXPECT_TRUE(b.pressedNode->isVisible());
    EXPECT_LT(b.pressedNode->getOpacity(), 255);
    step(10);
    EXPECT_FALSE(b.pressedNode->isVisible());
    EXPECT_EQ(b.pressedNode->getOpacity(), 0);
}

TEST_F(ButtonTest, NoFeedbackButStillHoverCallbacks) {
    Button::PressBehaviour b;
    b.type = Button::PressBehaviour::NONE;
    Button* button = makeButton(b);
    Finger finger(INSIDE);
    finger.down();
    step(10);
    EXPECT_FLOAT_EQ(button->getContainer()->getScale(), 1.0f);
    finger.up();
    EXPECT_EQ(log.calls, (Calls{"hover", "press", "trigger", "unhover", "release:true"}));
}

// --- Locks ------------------------------------------------------------------------------------

TEST_F(ButtonTest, LockDuringPressReleasesAtOnceAndTheLaterEndDoesNothing) {
    Button* button = makeButton();
    Finger finger(INSIDE);
    finger.down();
    // Drops "hover" and "press", so the next comparison holds just what lock() itself calls.
    log.clear();
    button->lock(7);
    EXPECT_EQ(log.calls, (Calls{"unhover", "release:false"}));
    EXPECT_FALSE(button->isPressed());
    log.clear();
    // The finger is still down from the dispatcher's view, so its end arrives after the lock has
    // already finished the press.
    finger.up();
    EXPECT_TRUE(log.calls.empty()) << "no trigger and no second release";
}

TEST_F(ButtonTest, LockedButtonRefusesTouches) {
    Button* button = makeButton();
    button->lock(1);
    Finger(INSIDE).down().up();
    // There is no "unhover" because the button was not down when it was locked; the release
    // callback is called all the same.
    EXPECT_EQ(log.calls, (Calls{"release:false"})) << "only the release of lock()";
}

TEST_F(ButtonTest, SameIdTwiceNeedsOneUnlockAndReleasesOnce) {
    Button* button = makeButton();
    button->lock(3);
    // Held ids behave like a set, not a counter: locking 3 twice leaves one entry, which a single
    // unlock(3) removes.
    button->lock(3);
    EXPECT_EQ(log.calls, (Calls{"release:false"})) << "the second lock of a held id does not force-release";
    button->unlock(3);
    EXPECT_FALSE(button->isLocked());
    log.clear();
    Finger(INSIDE).down().up();
    EXPECT_EQ(log.calls, (Calls{"hover", "press", "trigger", "unhover", "release:true"}));
}

TEST_F(ButtonTest, TwoIdsNeedBothUnlocks) {
    Button* button = makeButton();
    button->lock(1);
    button->lock(2);
    button->unlock(1);
    button->unlock(5); // not held: nothing
    EXPECT_TRUE(button->isLocked());
    // Both lock() calls on the idle button may have logged a release; clearing leaves only what
    // the following touch does.
    log.clear();
    Finger(INSIDE).down().up();
    EXPECT_TRUE(log.calls.empty());
    button->unlock(2);
    Finger(INSIDE).down().up();
    EXPECT_EQ(log.calls, (Calls{"hover", "press", "trigger", "unhover", "release:true"}));
}

TEST_F(ButtonTest, UnlockDoesNotResumeAReleasedPress) {
    Button* button = makeButton();
    Finger finger(INSIDE);
    finger.down();
    button->lock(1);
    button->unlock(1);
    log.clear();
    // The lock is gone while the finger is still on the button. The press was ended for good, so
    // neither the move nor the up may log anything; a new touch is needed.
    finger.moveTo(INSIDE_2);
    finger.up();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(ButtonTest, RemoveAllLocksFreesTheButton) {
    Button* button = makeButton();
    button->lock(1);
    button->lock(2);
    button->removeAllLocks();
    EXPECT_FALSE(button->isLocked());
}

TEST_F(ButtonTest, ForceReleaseOnAnIdleButtonStillCallsRelease) {
    Button* button = makeButton();
    // As with lock() on an idle button, the release is reported with false and without an
    // "unhover".
    button->forceRelease();
    EXPECT_EQ(log.calls, (Calls{"release:false"}));
}

TEST_F(ButtonTest, TriggerCallsTheCallbackDirectly) {
    Button* button = makeButton();
    // Calling trigger() from code runs only the main callback, with no hover, press or release
    // around it.
    button->trigger();
    EXPECT_EQ(log.calls, (Calls{"trigger"}));
    Button* silent = Button::create(nullptr, box(BW, BH), scaleBehaviour(), 2);
    silent->trigger(); // an empty callback is skipped
}

// --- Which touches a button takes ---------------------------------------------------------------

TEST_F(ButtonTest, InvisibleParentHidesTheButtonFromTouches) {
    eng::Node* parent = eng::Node::create();
    scene()->addChild(parent);
    makeButton(scaleBehaviour(), 2, parent);
    // Only the parent's flag changes. The button's own one stays set, so the button has to look at
    // its ancestors as well.
    parent->setVisible(false);
    Finger(INSIDE).down().up();
    EXPECT_TRUE(log.calls.empty());
    parent->setVisible(true);
    Finger(INSIDE).down().up();
    // Five entries are one complete tap: hover, press, trigger, unhover and release.
    EXPECT_EQ(log.calls.size(), 5u);
}

TEST_F(ButtonTest, SecondFingerIsNeverClaimedAndPassesThrough) {
    makeButton(scaleBehaviour(), 1);
    // A listener after the button sees what the button does not swallow.
    std::vector<int> seen;
    auto* below = eng::EventListenerTouchOneByOne::create();
    below->onTouchBegan = [&seen](eng::Touch* t, eng::Event*) {
        seen.push_back(t->getId());
        // Returning false leaves the touch unclaimed, so this listener merely observes and gets no
        // moves or ends.
        return false;
    };
    auto& dispatcher = eng::Application::getInstance().getEventDispatcher();
    // Lower numbers are served first, so with 5 it runs after the button's 1 and sees only touches
    // the button let through.
    dispatcher.addEventListenerWithFixedPriority(below, 5);

    Finger second(INSIDE, 1);
    second.down().up();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(seen, (std::vector<int>{1}));

    // While the first finger holds the button, a second finger changes nothing.
    Finger first(INSIDE, 0);
    first.down();
    Finger(OUTSIDE, 1).down().moveTo(OUTSIDE_2).up();
    first.up();
    EXPECT_EQ(log.calls, (Calls{"hover", "press", "trigger", "unhover", "release:true"}));
    // The two entries are the two touches with id 1. Id 0 would appear here if the button had not
    // kept the first finger to itself.
    EXPECT_EQ(seen, (std::vector<int>{1, 1})) << "the first finger was swallowed by the button";
    // The listener's callback refers to the local vector seen, so it must leave the dispatcher
    // before the test returns. Failed expectations do not end the test, so this line is still
    // reached.
    dispatcher.removeEventListener(below);
}

TEST_F(ButtonTest, LowerPriorityGoesFirstAndSwallows) {
    makeButton(scaleBehaviour(), 2, nullptr, "b2:");
    // Created second but served first: the priority number decides, not the order in which the
    // buttons were added.
    makeButton(scaleBehaviour(), 1, nullptr, "b1:");
    Finger(INSIDE).down().up();
    EXPECT_EQ(log.calls, (Calls{"b1:hover", "b1:press", "b1:trigger", "b1:unhover", "b1:release:true"}));
}

struct ZoneCase {
    const char* name;
    // In world space, after the parent's move and scale.
    eng::Vec2 point;
    bool claimed;
};

class ButtonZoneTest : public ButtonTest, public ::testing::WithParamInterface<ZoneCase> {};

// The zone −0.75 … 0.75 × (40, 20) of a button at (100, 100) under a parent
// at (20, 10) scaled by 2: centred on (220, 210), ±60 wide and ±30 high in
// world space (the content itself reaches ±40 and ±20).
TEST_P(ButtonZoneTest, ZoneFollowsTheTransformBoundsIncluded) {
    eng::Node* parent = eng::Node::create();
    parent->setPosition(20, 10);
    parent->setScale(2);
    scene()->addChild(parent);
    // The parent turns the local (100, 100) into 20 + 2 × 100 = 220 and 10 + 2 × 100 = 210.
    Button* button = makeButton(scaleBehaviour(), 2, parent);
    button->setTouchZone(-0.75f, 0.75f, -0.75f, 0.75f);
    Finger(GetParam().point).down().up();
    // Any entry in the log counts as a claim; which calls come is left to the gesture tests.
    EXPECT_EQ(!log.calls.empty(), GetParam().claimed);
}

// The corners lie exactly on the bounds, 220 − 60 = 160 and 210 − 30 = 180, and must count as
// inside, while 159.5 misses by half a unit. (270, 210) is 50 from the centre, past the content's
// 40 but within the zone's 60. The last case would be claimed if the parent's transform were
// ignored.
INSTANTIATE_TEST_SUITE_P(Zone, ButtonZoneTest,
                         ::testing::Values(ZoneCase{"Centre", {220, 210}, true},
                                           ZoneCase{"LowerLeftCorner", {160, 180}, true},
                                           ZoneCase{"UpperRightCorner", {280, 240}, true},
                                           ZoneCase{"BeyondTheContentInsideTheZone", {270, 210}, true},
                                           ZoneCase{"JustLeft", {159.5f, 210}, false},
                                           ZoneCase{"JustAbove", {220, 240.5f}, false},
                                           ZoneCase{"UnscaledPlace", {100, 100}, false}),
                         [](const auto& c) { return std::string(c.param.name); });

// --- Life in the scene ------------------------------------------------------------------------------

TEST_F(ButtonTest, ListenerOnlyWhileInTheSceneLocksSurvive) {
    auto& dispatcher = eng::Application::getInstance().getEventDispatcher();
    // The count is compared with this starting value, so listeners that exist already do not
    // matter.
    const std::size_t before = dispatcher.getListenerCount();
    Button* button = makeButton();
    EXPECT_EQ(dispatcher.getListenerCount(), before + 1);
    // Removal from the parent gives up the scene's reference; this one keeps the button alive
    // until it is added again.
    eng::RefPtr<Button> keep(button);
    button->lock(4);
    button->removeFromParent();
    EXPECT_EQ(dispatcher.getListenerCount(), before);
    Finger(INSIDE).down().up();
    scene()->addChild(button);
    EXPECT_TRUE(button->isLocked());
    button->unlock(4);
    log.clear();
    // A full tap after the return shows that the listener is registered again and that the one
    // unlock was enough.
    Finger(INSIDE).down().up();
    EXPECT_EQ(log.calls, (Calls{"hover", "press", "trigger", "unhover", "release:true"}));
}

TEST_F(ButtonTest, CallbackMayRemoveItsOwnButton) {
    // Declared before it is created because the callback captures it by reference and reads it
    // only when tapped, long after the assignment.
    Button* button = nullptr;
    CallLog calls;
    button = Button::create([&] { button->removeFromParent(); }, box(BW, BH), scaleBehaviour(), 2);
    button->registerOnRelease([&calls](bool t) { calls.add(t ? "release:true" : "release:false"); });
    button->setPosition(BX, BY);
    scene()->addChild(button);
    eng::AutoreleasePool::getInstance().drain(); // only the scene holds it now
    Finger(INSIDE).down().up();
    // The trigger runs before the release callback, so the button must survive its own removal
    // until the touch has been dealt with to the end.
    EXPECT_EQ(calls.calls, (Calls{"release:true"}));
    EXPECT_TRUE(scene()->getChildren().empty());
}

TEST_F(ButtonTest, CallbackMayLockItsOwnButton) {
    Button* button = makeButton();
    // This replaces the logging callback of makeButton, which is why "press" is absent below. The
    // lock ends the press from within its own callback, and the later up then triggers nothing.
    button->registerOnPress([button] { button->lock(9); });
    Finger(INSIDE).down().up();
    EXPECT_EQ(log.calls, (Calls{"hover", "unhover", "release:false"}));
}

TEST_F(ButtonTest, SizeIsTheContentsUnscaledSize) {
    eng::Node* content = box(BW, BH);
    // A scale on the content must not leak into the button's size: 40 by 20 is expected, not 120
    // by 60.
    content->setScale(3);
    Button* button = Button::create(nullptr, content, scaleBehaviour(), 2);
    EXPECT_EQ(button->getContentSize(), eng::Size(BW, BH));
    EXPECT_EQ(button->getContainer()->getContentSize(), eng::Size(BW, BH));
    // Both levels have to pass opacity on, or fading the button would stop at the container and
    // never reach the content.
    EXPECT_TRUE(button->isCascadeOpacityEnabled());
    EXPECT_TRUE(button->getContainer()->isCascadeOpacityEnabled());
}
