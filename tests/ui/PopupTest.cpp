// Popups: starting hidden, the UI locks of showing and hiding (other buttons
// of the scene, their own buttons during the animations, only their own id),
// stacked popups, show and hide cancelling each other, and the default
// popup's size rule, its close button and the texts kept clear of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "UiTestSupport.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "support/NodeBoxes.h"
#include "ui/Popup.h"

using namespace ui_test;
using kel::Button;
using testing_support::boxIn;
using testing_support::overlap;

namespace {

// Shows and hides popups, either at once (duration 0) or over SHOW seconds with frames stepped in
// between, and reads back scale, opacity, visibility and the lock ids of buttons. Showing puts the
// popup's id on the buttons outside it and, while it animates, on its own; the end of hiding takes
// that id away again. Taps on the fixture's buttons add names to a shared log, which proves what a
// lock really blocks. The later tests build the default popup, whose close button keeps one size
// whatever the popup's factor, and move texts out of that button's way.
constexpr float SHOW = 0.25f;
// The animation itself takes 15 frames; the rest leaves room for the frame by which the pop starts
// late.
constexpr int ANIMATION_FRAMES = 30; // more than 0.25 s at 60 frames a second

const eng::Vec2 OUTSIDE_AT{40, 40};
const eng::Vec2 POPUP_AT{128, 128};

class PopupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A child of the scene and of no popup, so it stands for everything a shown popup has to
        // block.
        outside = makeButton(scene(), OUTSIDE_AT, "outside");
    }

    Button* makeButton(eng::Node* parent, eng::Vec2 at, const std::string& name) {
        Button::PressBehaviour b;
        // The name is captured by copy because the callback runs on a later tap, when the
        // parameter is gone.
        Button* button = Button::create([this, name] { log.add(name); }, box(30, 30), b, 1);
        button->setPosition(at);
        parent->addChild(button);
        return button;
    }

    // A popup at POPUP_AT with one button of its own, placed by the id so
    // that stacked popups' buttons do not overlap.
    Popup* makePopup(int id) {
        Popup* popup = Popup::create(box(120, 100), id, false);
        popup->setPosition(POPUP_AT);
        scene()->addChild(popup);
        // Children are placed relative to the popup, hence the subtraction. The offset scales with
        // the popup, so the button lies at ownAt(id) on screen only at scale 1, except for id 3,
        // whose offset is zero.
        ownButtons[id] = makeButton(popup, ownAt(id) - POPUP_AT, "own" + std::to_string(id));
        return popup;
    }
    // Id 1 gives x = 58, id 2 gives 93 and id 3 gives 128: steps of 35 for buttons 30 wide.
    static eng::Vec2 ownAt(int id) { return POPUP_AT + eng::Vec2(static_cast<float>(id - 3) * 35, 0); }

    // Press and release with no frame in between, so a tap cannot advance an animation.
    static void tap(eng::Vec2 at) { Finger(at).down().up(); }

    Button* outside = nullptr;
    std::map<int, Button*> ownButtons;
    CallLog log;
};

using Ids = std::vector<std::int32_t>;

} // namespace

TEST_F(PopupTest, StartsHiddenWithoutLocks) {
    outside->lock(5); // a lock of the popup's id from before is dropped on entering
    Popup* popup = makePopup(5);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->isShowing());
    // Half size and fully transparent is the state the pop starts from and the vanishing returns
    // to.
    EXPECT_FLOAT_EQ(popup->getScale(), 0.5f);
    EXPECT_EQ(popup->getOpacity(), 0);
    EXPECT_FALSE(outside->isLocked());
    EXPECT_EQ(popup->getChildren().front(), popup->getBack());
    EXPECT_EQ(popup->getContentSize(), eng::Size(120, 100));
    EXPECT_EQ(popup->getCloseButton(), nullptr) << "only standard popups have one";
}

TEST_F(PopupTest, ContentSizeIsTheScaledBack) {
    eng::Node* back = box(120, 100);
    back->setScale(0.5f);
    Popup* popup = Popup::create(back, 1, false);
    // 0.5 × 120 by 0.5 × 100: the popup takes over the size the back has on screen, not its
    // unscaled one.
    EXPECT_EQ(popup->getContentSize(), eng::Size(60, 50));
    EXPECT_FLOAT_EQ(popup->getBackScale(), 0.5f);
}

// The pop: from the next frame, a back-out scale to 1 (overshooting by about
// a twentieth) together with a linear fade in; the vanishing pulls back out
// with a back-in before it shrinks to half.
TEST_F(PopupTest, PopsWithAnOvershootAndVanishesWithAPullBack) {
    Popup* popup = makePopup(3);
    popup->show(SHOW);
    step(1);
    EXPECT_FLOAT_EQ(popup->getScale(), 0.5f) << "the zero delay starts the pop on the next frame";
    float largest = 0;
    bool halfOpaqueSeen = false;
    for (int i = 0; i < ANIMATION_FRAMES; ++i) {
        step(1);
        // The peak falls somewhere inside the animation, so the scale is sampled after every
        // frame.
        largest = std::max(largest, popup->getScale());
        // A linear fade over 15 frames rises by 17 a frame, so several frames fall between 100 and
        // 155; a jump from 0 to 255 would give none.
        if (popup->getOpacity() > 100 && popup->getOpacity() < 155) halfOpaqueSeen = true;
    }
    // A back-out ease overshoots by about a tenth of its range. The range here is 0.5, so the peak
    // is near 1 + 0.05.
    EXPECT_GT(largest, 1.04f) << "back-out overshoots 1";
    EXPECT_LT(largest, 1.06f);
    EXPECT_TRUE(halfOpaqueSeen);
    EXPECT_FLOAT_EQ(popup->getScale(), 1.0f);

    popup->hide(SHOW);
    // Without the reset the peak of the pop would satisfy the check on the vanishing.
    largest = 0;
    for (int i = 0; i < ANIMATION_FRAMES; ++i) {
        step(1);
        largest = std::max(largest, popup->getScale());
    }
    EXPECT_GT(largest, 1.04f) << "back-in first grows past the start";
    EXPECT_FLOAT_EQ(popup->getScale(), 0.5f);
}

TEST_F(PopupTest, ShowLocksTheSceneAndItsOwnButtonsUntilTheAnimationEnds) {
    Popup* popup = makePopup(3);
    popup->show(SHOW);
    EXPECT_TRUE(popup->isShowing());
    EXPECT_TRUE(popup->isVisible());
    // No frame has run yet: the locks are set within show itself, which leaves no gap for a tap.
    EXPECT_EQ(outside->getLockIds(), (Ids{3}));
    EXPECT_EQ(ownButtons[3]->getLockIds(), (Ids{3}));
    step(5);
    // The popup is still growing, but with id 3 its button is centred under this point at any
    // scale, so a missing log entry is due to the lock and not to a miss.
    tap(ownAt(3));
    tap(OUTSIDE_AT);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_LT(popup->getScale(), 1.0f);

    step(ANIMATION_FRAMES);
    EXPECT_FLOAT_EQ(popup->getScale(), 1.0f);
    EXPECT_EQ(popup->getOpacity(), 255);
    tap(ownAt(3));
    tap(OUTSIDE_AT);
    // Both points were tapped; the popup's own button is free now, while the scene stays locked
    // for as long as the popup is shown.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"own3"}));
}

TEST_F(PopupTest, HideLocksItsOwnButtonsThenFreesTheScene) {
    Popup* popup = makePopup(3);
    // With duration 0 the end state is reached inside the call, so the popup's own buttons are
    // free without a frame.
    popup->show(0);
    EXPECT_FALSE(ownButtons[3]->isLocked());
    popup->hide(SHOW);
    // This turns false when hiding begins, whereas isVisible stays true until the vanishing has
    // ended.
    EXPECT_FALSE(popup->isShowing());
    EXPECT_TRUE(ownButtons[3]->isLocked()) << "no presses while it vanishes";
    step(5);
    EXPECT_TRUE(popup->isVisible());
    tap(OUTSIDE_AT);
    EXPECT_TRUE(log.calls.empty());

    step(ANIMATION_FRAMES);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FLOAT_EQ(popup->getScale(), 0.5f);
    EXPECT_EQ(popup->getOpacity(), 0);
    EXPECT_FALSE(outside->isLocked());
    EXPECT_FALSE(ownButtons[3]->isLocked());
    tap(OUTSIDE_AT);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"outside"}));
}

TEST_F(PopupTest, HidingRemovesOnlyItsOwnId) {
    Popup* popup = makePopup(3);
    outside->lock(99);
    popup->show(0);
    // Ids are listed in the order they were added, so the comparison checks the order too.
    EXPECT_EQ(outside->getLockIds(), (Ids{99, 3}));
    popup->hide(0);
    EXPECT_EQ(outside->getLockIds(), (Ids{99}));
}

TEST_F(PopupTest, StackedPopupsEachRemoveTheirOwnLock) {
    Popup* lower = makePopup(1);
    Popup* upper = makePopup(2);
    lower->show(0);
    // The lower popup's show had put id 1 on the upper one's button; this call has to drop it, or
    // the tap on own2 below would be blocked.
    upper->show(0);
    EXPECT_EQ(outside->getLockIds(), (Ids{1, 2}));
    EXPECT_EQ(ownButtons[1]->getLockIds(), (Ids{2})) << "the upper popup locks the lower one's buttons";
    tap(ownAt(1));
    tap(OUTSIDE_AT);
    tap(ownAt(2));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"own2"})) << "only the upper popup reacts";

    // Otherwise own2 from the first round would still be in the list compared below.
    log.clear();
    upper->hide(SHOW);
    step(ANIMATION_FRAMES);
    EXPECT_EQ(outside->getLockIds(), (Ids{1})) << "still locked by the lower popup";
    EXPECT_FALSE(ownButtons[1]->isLocked());
    tap(OUTSIDE_AT);
    tap(ownAt(1));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"own1"}));

    lower->hide(0);
    EXPECT_FALSE(outside->isLocked());
}

TEST_F(PopupTest, UpperPopupShownWithAnimationIsFreeOfTheLowerOnesLock) {
    // Both popups are in the scene from the start, so showing the lower one
    // locks the upper one's buttons too; the upper one's own show frees them.
    Popup* lower = makePopup(1);
    Popup* upper = makePopup(2);
    // Id 50 belongs to neither popup and has to survive both shows.
    outside->lock(50);
    ownButtons[2]->lock(50); // another owner's lock stays
    lower->show(SHOW);
    step(ANIMATION_FRAMES);
    upper->show(SHOW);
    step(5);
    EXPECT_TRUE(ownButtons[2]->isLocked());
    step(ANIMATION_FRAMES);
    // Id 2 went with the end of the animation and id 1 with the upper popup's show.
    EXPECT_EQ(ownButtons[2]->getLockIds(), (Ids{50}));
    // The foreign lock alone would still block the tap, so the test removes it itself.
    ownButtons[2]->unlock(50);
    tap(ownAt(2));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"own2"}));
    EXPECT_EQ(ownButtons[1]->getLockIds(), (Ids{2}));
    EXPECT_EQ(outside->getLockIds(), (Ids{50, 1, 2}));
}

TEST_F(PopupTest, ShowAtOnceDuringAHideAnimationStaysShown) {
    Popup* popup = makePopup(3);
    popup->show(0);
    popup->hide(SHOW);
    step(3);
    popup->show(0);
    // Runs past the moment the broken-off hide would have ended; a leftover step of it would make
    // the popup invisible or free the scene.
    step(ANIMATION_FRAMES);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FLOAT_EQ(popup->getScale(), 1.0f);
    EXPECT_EQ(popup->getOpacity(), 255);
    EXPECT_FALSE(ownButtons[3]->isLocked());
    // The id is there exactly once, although show was called twice without a completed hide
    // between.
    EXPECT_EQ(outside->getLockIds(), (Ids{3}));
}

TEST_F(PopupTest, HideAtOnceDuringAShowAnimationStaysHidden) {
    Popup* popup = makePopup(3);
    popup->show(SHOW);
    step(3);
    popup->hide(0);
    // Leftover steps of the show would bring scale and opacity back up within these frames.
    step(ANIMATION_FRAMES);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FLOAT_EQ(popup->getScale(), 0.5f);
    EXPECT_EQ(popup->getOpacity(), 0);
    EXPECT_FALSE(ownButtons[3]->isLocked());
    EXPECT_FALSE(outside->isLocked());
}

TEST_F(PopupTest, AnimatedHideCancelsARunningShow) {
    Popup* popup = makePopup(3);
    popup->show(SHOW);
    // After one frame the pop has not begun to grow, so hide has to cancel a show that is still
    // waiting.
    step(1);
    popup->hide(SHOW);
    step(ANIMATION_FRAMES);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(outside->isLocked());
    EXPECT_FALSE(ownButtons[3]->isLocked());
}

TEST_F(PopupTest, LockingReleasesAButtonHeldDown) {
    Popup* popup = makePopup(3);
    Finger finger(OUTSIDE_AT);
    finger.down();
    // The press began while the button was free. Locking has to end it, or lifting the finger
    // would still call back.
    popup->show(0);
    finger.up();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(PopupTest, BackSpriteFrameChangesOnlyASpriteBack) {
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("popup");
    Popup* withSprite = Popup::create(sprite, 1, false);
    withSprite->setBackSpriteFrame("button_close");
    EXPECT_EQ(sprite->getContentSize(), eng::Size(CLOSE_SIZE, CLOSE_SIZE));
    eng::Node* plain = box(10, 10);
    Popup* withNode = Popup::create(plain, 2, false);
    // The back here is no sprite and has no frame to change, so the call must leave it as it was.
    withNode->setBackSpriteFrame("button_close");
    EXPECT_EQ(plain->getContentSize(), eng::Size(10, 10));
}

// --- The default popup ------------------------------------------------------------------------------

namespace {

// Searches the direct children by type, independently of getCloseButton, so that the two can be
// compared. Returns null if no child is a button.
Button* closeButtonOf(Popup* popup) {
    for (eng::Node* child : popup->getChildren()) {
        if (auto* button = dynamic_cast<Button*>(child)) return button;
    }
    return nullptr;
}

// The on-screen width of a button's content.
float worldWidth(Button* button) {
    // Converting both ends, half a width to each side of the origin, includes the scales of the
    // button and its parents.
    const float w = button->getContentSize().width;
    return button->convertToWorldSpace({w * 0.5f, 0}).x - button->convertToWorldSpace({-w * 0.5f, 0}).x;
}

} // namespace

class DefaultPopupSizeTest : public UiTest, public ::testing::WithParamInterface<float> {};

// With the test screen (256 × 256, unit 10) the base height is
// min(110, 140.8) = 110 and the cap 0.8 × 256 = 204.8.
TEST_P(DefaultPopupSizeTest, HeightFollowsTheFactorCloseButtonDoesNot) {
    const float factor = GetParam();
    Popup* popup = Popup::createDefaultPopup(4, nullptr, factor);
    ASSERT_NE(popup, nullptr);
    scene()->addChild(popup);
    popup->show(0);
    const float height = std::min(204.8f, factor * 110);
    EXPECT_NEAR(popup->getContentSize().height, height, 1e-3);
    // The width is derived from the height after capping, so the card keeps its proportions even
    // at the cap.
    EXPECT_NEAR(popup->getContentSize().width, height * POPUP_W / POPUP_H, 1e-3);
    EXPECT_EQ(popup->getPosition(), eng::Vec2(128, 128));

    Button* close = closeButtonOf(popup);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(popup->getCloseButton(), close);
    EXPECT_EQ(close->getLocalZOrder(), 10);
    EXPECT_EQ(close->getTouchPriority(), 1);
    // 0.22 of the width of a popup of the base height, for every factor.
    EXPECT_NEAR(worldWidth(close), 0.22f * 110 * POPUP_W / POPUP_H, 0.05f);
    const eng::Size& pw = popup->getContentSize();
    const eng::Size& bw = close->getContentSize();
    // From the popup's middle, 43 % of its width to the right, then back by a quarter of the
    // button, so a button that is large for its popup sits further in. The height works likewise
    // with 41 %.
    EXPECT_NEAR(close->getPositionX(), 0.43f * pw.width - 0.25f * bw.width, 1e-3);
    EXPECT_NEAR(close->getPositionY(), 0.41f * pw.height - 0.25f * bw.height, 1e-3);
    EXPECT_EQ(popup->getSoundOnShow(), "popup");
}

// 0.7, 1 and 1.7 give heights of 77, 110 and 187; 5 would give 550 and is capped at 204.8.
INSTANTIATE_TEST_SUITE_P(Factors, DefaultPopupSizeTest, ::testing::Values(0.7f, 1.0f, 1.7f, 5.0f));

class DefaultPopupTest : public UiTest {};

TEST_F(DefaultPopupTest, CloseButtonIsLockedWhileThePopupAppears) {
    int closed = 0;
    Popup* popup = Popup::createDefaultPopup(
        4, [&closed] { ++closed; }, 1.0f);
    scene()->addChild(popup);
    popup->show(SHOW);
    step(5);
    Button* close = closeButtonOf(popup);
    const eng::Vec2 at = close->convertToWorldSpace({0, 0});
    Finger(at).down().up();
    EXPECT_EQ(closed, 0);
    step(ANIMATION_FRAMES);
    // Converted anew because the popup has grown since and its button has moved on screen.
    Finger(close->convertToWorldSpace({0, 0})).down().up();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(popup->isShowing()) << "closing is the callback's choice";
}

TEST_F(DefaultPopupTest, SoundOnShowOnlyWithAnimation) {
    startSounds();
    Popup* popup = Popup::createDefaultPopup(4, nullptr, 1.0f);
    scene()->addChild(popup);
    popup->show(0);
    EXPECT_EQ(plays("popup"), 0) << "show(0) is silent";
    popup->hide(0);
    popup->show(SHOW);
    EXPECT_EQ(plays("popup"), 1);
    step(ANIMATION_FRAMES);
    // Still one after the whole animation: the sound belongs to the start of the show and is not
    // repeated.
    EXPECT_EQ(plays("popup"), 1);
    popup->hide(SHOW);
    step(ANIMATION_FRAMES);
    popup->setSoundOnShow("");
    popup->show(SHOW);
    // Plays add up over the test, so an unchanged count means the last show was silent.
    EXPECT_EQ(plays("popup"), 1) << "no sound on show set";
}

TEST_F(DefaultPopupTest, CloseButtonCallsBackThenPlaysItsSound) {
    startSounds();
    std::vector<int> soundsWhenClosing;
    Popup* popup = Popup::createDefaultPopup(
        4, [&] { soundsWhenClosing.push_back(plays("button_back")); }, 1.0f);
    scene()->addChild(popup);
    popup->show(0);
    Finger(closeButtonOf(popup)->convertToWorldSpace({0, 0})).down().up();
    // One entry means one call, and its 0 means the sound had not been played when the callback
    // ran.
    EXPECT_EQ(soundsWhenClosing, (std::vector<int>{0}));
    EXPECT_EQ(plays("button_back"), 1);
}

TEST_F(DefaultPopupTest, SwingsAboutItsVerticalAxis) {
    Popup* popup = Popup::createDefaultPopup(4, nullptr, 1.0f);
    scene()->addChild(popup);
    EXPECT_FLOAT_EQ(popup->getRotation3D().y, -3.0f);
    // This frame only sets the swing going at its starting angle; the 30 frames of 0.1 s after it
    // are the 3 s from one side to the other.
    step(1, 0.1f);
    step(30, 0.1f);
    EXPECT_NEAR(popup->getRotation3D().y, 3.0f, 1e-3);
    popup->show(0);
    popup->hide(0);
    // Another 3 s lead back to −3; had show or hide stopped the swing, the angle would have stayed
    // at 3.
    step(30, 0.1f);
    EXPECT_NEAR(popup->getRotation3D().y, -3.0f, 1e-3) << "show and hide leave the swing running";
}

// --- Texts beside the close button --------------------------------------------------------------

namespace {

struct TextCase {
    const char* what;
    float width, y; // of the popup's width and height, the text centred at x = 0
    // The expected outcome: whether the text's middle shifts sideways, and whether its scale drops
    // below 1.
    bool moves, shrinks;
};

class CloseButtonClearanceTest : public UiTest, public ::testing::WithParamInterface<TextCase> {};

} // namespace

// The smallest popup of the game (factor 0.7), whose close button spans
// almost a third of its width.
TEST_P(CloseButtonClearanceTest, TextsUnderTheCloseButtonMoveLeftAndShrinkOnlyWhenTheyMust) {
    const TextCase& c = GetParam();
    Popup* popup = Popup::createDefaultPopup(4, nullptr, 0.7f);
    scene()->addChild(popup);
    popup->show(0);
    const float w = popup->getContentSize().width, h = popup->getContentSize().height;
    eng::Node* text = box(c.width * w, 0.08f * h);
    text->setPosition(0, c.y * h);
    popup->addChild(text);
    const eng::Rect before = boxIn(popup, text);

    popup->keepClearOfCloseButton(text);
    const eng::Rect after = boxIn(popup, text);
    // What shows of the button: its sprite.
    const eng::Node* closeSprite = popup->getCloseButton()->getContent()->getChildren().front();
    EXPECT_FALSE(overlap(after, boxIn(popup, closeSprite))) << c.what;
    EXPECT_GE(after.getMinX(), -0.5f * w) << c.what << ": still on the card";
    // An exact comparison, since a text that is already clear must not be moved at all.
    EXPECT_EQ(after.getMidX() != before.getMidX(), c.moves) << c.what;
    EXPECT_EQ(text->getScale() < 1, c.shrinks) << c.what;
    EXPECT_FLOAT_EQ(after.getMidY(), before.getMidY()) << c.what << ": its height stays";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CloseButtonClearanceTest,
    ::testing::Values(TextCase{"a short text at the top", 0.2f, 0.3f, false, false},
                      TextCase{"a text reaching under the button", 0.5f, 0.3f, true, false},
                      TextCase{"a text wider than the room left of the button", 0.8f, 0.3f, true, true},
                      TextCase{"a wide text below the button", 0.8f, -0.1f, false, false}));
