// UI automation over real scenes in the offscreen GL view: pressing buttons
// by automation name through the input mapper and the event dispatcher (and
// the overlay's own hit test for its buttons), the refusals, and the UI dump
// read back as JSON.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/text/Label.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "shell/InputMapper.h"
#include "shell/UiAutomation.h"
#include "shell/overlay/Overlay.h"
#include "support/RenderFixture.h"
#include "support/TestEnv.h"
#include "ui/FastLabel.h"

using shell::UiAutomation;
using Status = UiAutomation::PressStatus;

namespace {

// An absolute path, so the tests that make FastLabel captions depend on this font file of the
// machine.
const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The design area is 128 × 64 on the 256 × 256 frame: two pixels per unit,
// letterboxed with 64 pixels above and below.
constexpr float DESIGN_W = 128, DESIGN_H = 64, SCALE = 2, BOX_Y = 64;
// The button under test: its centre and content size, in design units.
constexpr float BX = 30, BY = 20, BW = 20, BH = 10;

// Only the vertical axis is letterboxed, so y alone is shifted. The button's centre (30, 20)
// becomes (60, 104), counted from the bottom of the window.
eng::Vec2 toWindow(eng::Vec2 design) { return design * SCALE + eng::Vec2(0, BOX_Y); }

// Buttons and covers made by the helpers write into one shared log, whose order shows who was
// asked and who answered. The helpers are public because the refusal cases and parentOf() use them
// from outside the class. UI_UNIT, the FastLabel cache and the application's dispatcher outlive a
// test, so SetUp() and TearDown() must leave them as they were.
class UiAutomationTest : public render_test::RenderTest {
public:
    using RenderTest::scene;

    void SetUp() override {
        RenderTest::SetUp();
        _savedUnit = UI_UNIT;
        UI_UNIT = 10;
        // Cleared here and again in TearDown(), so that labels cached under one UI_UNIT do not
        // serve a test that runs with another.
        FastLabel::clearCache();
        // SHOW_ALL takes the smaller of 256 / 128 = 2 and 256 / 64 = 4. At 2 the area is 128
        // pixels high, which leaves 128 to split into the two bands of 64.
        app().setDesignResolutionSize(DESIGN_W, DESIGN_H, eng::ResolutionPolicy::SHOW_ALL);
        // Needs the application's view, so it can only be made after the base class has set up.
        input = std::make_unique<shell::InputMapper>(app().getEventDispatcher(), *app().getView());
    }

    // Undoes SetUp() from the inside out: whatever uses the view, the dispatcher or the renderer
    // goes before the base class tears down.
    void TearDown() override {
        input.reset();
        // Fixed-priority listeners belong to no node, so no scene takes them along. Their
        // callbacks capture this fixture and would point to a destroyed object in the next test.
        for (eng::EventListener* listener : _listeners) app().getEventDispatcher().removeEventListener(listener);
        // The overlay is a member and is destroyed only after TearDown() has returned, which is
        // too late for nodes that need the base class's environment.
        overlay.releaseNodes();
        RenderTest::TearDown();
        FastLabel::clearCache();
        UI_UNIT = _savedUnit;
    }

    static eng::Application& app() { return eng::Application::getInstance(); }
    static eng::Size frame() { return app().getView()->getFrameSize(); }

    // A named button centred at (x, y) whose callbacks write to the log.
    kel::Button* button(const std::string& name, float x = BX, float y = BY, int priority = 2,
                        eng::Node* parent = nullptr) {
        // A bare node is enough as content: it gives the button a size of 20 × 10 without drawing
        // anything.
        eng::Node* content = eng::Node::create();
        content->setContentSize(eng::Size(BW, BH));
        content->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        kel::Button::PressBehaviour behaviour;
        // The callback given here runs on release, the one registered below on touch down, so a
        // whole tap logs "name:press" and then "name:trigger". A lower priority is asked first:
        // the default of 2 leaves 1 for whatever has to come before the button under test.
        kel::Button* b =
            kel::Button::create([this, name] { log.push_back(name + ":trigger"); }, content, behaviour, priority);
        b->registerOnPress([this, name] { log.push_back(name + ":press"); });
        b->setAutomationName(name);
        b->setPosition(x, y);
        (parent ? parent : scene())->addChild(b);
        return b;
    }

    // A swallowing listener over a design-space area, like a popup's: it
    // claims the touches there; with `canTell` it answers dry runs too.
    void cover(const eng::Rect& area, int priority, bool canTell = true, bool swallow = true) {
        // Whether it swallows decides if it can cover a button at all: a listener that lets
        // touches through does not stop the ones asked after it.
        auto* listener = eng::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        // The entry is written before the area is tested, so touches that were offered and turned
        // down show up as well. It also betrays a dry run that calls this callback instead of
        // claimsTouch.
        listener->onTouchBegan = [this, area](eng::Touch* t, eng::Event*) {
            log.push_back("cover:began");
            return area.containsPoint(t->getLocation());
        };
        // Left unset, there is no way to ask the listener without really starting a touch. If it
        // swallows, the search then has to count it as covering, wherever its area lies.
        if (canTell)
            listener->claimsTouch = [area](const eng::Touch* t) { return area.containsPoint(t->getLocation()); };
        app().getEventDispatcher().addEventListenerWithFixedPriority(listener, priority);
        // Remembered only so that TearDown() can remove it.
        _listeners.push_back(listener);
    }

    // Made anew for each question, so that no test carries anything over from an earlier search.
    UiAutomation automation() { return UiAutomation(scene(), *app().getView(), &overlay, app().getEventDispatcher()); }

    // What the runner does with an SDL event: the overlay first, then the game.
    void route(const SDL_Event& event) {
        // An event the overlay takes ends here, so a tap on one of its screens never reaches the
        // buttons of the scene.
        if (overlay.handleEvent(event, frame())) return;
        input->handle(event);
    }

    // A press as a script makes it: down, one frame held, up.
    Status press(const std::string& name) {
        // The search only asks and touches nothing. It is given the id the next finger would get,
        // because the answer depends on it: with another finger down, the button would not
        // respond. A refusal returns before any event is sent.
        const UiAutomation::Press found = automation().findPress(name, input->getNextTouchId());
        if (found.status != Status::READY) return found.status;
        route(shell::pressFingerEvent(true, found.point, frame()));
        // Lets the scene run one frame with the button held. The release then goes to the point
        // found before, even if that frame moved the button.
        testing_support::stepFrame(1.0f / 60);
        route(shell::pressFingerEvent(false, found.point, frame()));
        return Status::READY;
    }

    // Shows the overlay's screens as a frame would.
    void drawOverlay(float dt = 0.1f) {
        // The tests draw before they look for an overlay button and again after a screen has
        // closed, so that the search meets the current screens. A large dt takes an ad to its end
        // in one step.
        overlay.update(dt);
        overlay.draw(renderer(), frame(), eng::Rect(0, 0, frame().width, frame().height));
    }

    // Created in SetUp() and freed in TearDown(), since it must not outlive the view and the
    // dispatcher it was made with.
    std::unique_ptr<shell::InputMapper> input;
    shell::Overlay overlay{false}; // a window's: nothing closes by itself
    std::vector<std::string> log;

private:
    int _savedUnit = 0;
    std::vector<eng::EventListener*> _listeners;
};

using Log = std::vector<std::string>;

// --- Pressing -----------------------------------------------------------------------------

TEST_F(UiAutomationTest, APressTapsTheButtonsCentreThroughTheTouchPathAndHoldsItForAFrame) {
    kel::Button* play = button("menu.play");
    // The point comes back in window pixels, ready for an SDL event: (60, 104) for the centre (30,
    // 20).
    const UiAutomation::Press found = automation().findPress("menu.play", input->getNextTouchId());
    ASSERT_EQ(found.status, Status::READY);
    EXPECT_FLOAT_EQ(found.point.x, toWindow({BX, BY}).x);
    EXPECT_FLOAT_EQ(found.point.y, toWindow({BX, BY}).y);

    route(shell::pressFingerEvent(true, found.point, frame()));
    EXPECT_EQ(log, Log{"menu.play:press"});
    EXPECT_TRUE(play->isPressed());
    // Id 0 is taken while the finger is down, so the next one would be 1. After the release 0 is
    // free again.
    EXPECT_EQ(input->getNextTouchId(), 1) << "the press holds a finger of its own";
    testing_support::stepFrame(1.0f / 60);
    route(shell::pressFingerEvent(false, found.point, frame()));
    EXPECT_EQ(log, (Log{"menu.play:press", "menu.play:trigger"}));
    EXPECT_FALSE(play->isPressed());
    EXPECT_EQ(input->getNextTouchId(), 0);
}

// Space holds the dive with a finger of a second hand: the mouse stays the
// first finger, which buttons answer (the pause button while diving), and the
// key's finger presses no button, even one where it lands.
TEST_F(UiAutomationTest, KeysHoldFingersOfASecondHandAndTheMouseStaysTheFirst) {
    // The centre is (32, 32), which makes the button span 22 … 42 by 27 … 37. The pause button
    // spans 20 … 40 by 15 … 25, so the two do not overlap and the log tells clearly which was hit.
    button("under.dive", DESIGN_W * 0.25f, DESIGN_H * 0.5f);
    button("hud.pause", BX, BY);
    SDL_Event space{};
    space.type = SDL_KEYDOWN;
    space.key.keysym.sym = SDLK_SPACE;
    route(space);
    // Without this check the empty log below could also mean that the key was ignored.
    EXPECT_TRUE(input->isFingerDown(shell::InputMapper::SOURCE_KEY_DIVE));
    EXPECT_TRUE(log.empty()) << "the key's finger pressed " << (log.empty() ? "" : log.front());
    EXPECT_EQ(input->getNextTouchId(), 0) << "finger 0 is free for the mouse";
    // Space is still held here: the mouse press must go through beside it.
    EXPECT_EQ(press("hud.pause"), Status::READY);
    EXPECT_EQ(log, (Log{"hud.pause:press", "hud.pause:trigger"}));
    space.type = SDL_KEYUP;
    route(space);
    EXPECT_FALSE(input->isFingerDown(shell::InputMapper::SOURCE_KEY_DIVE));
}

// Space and Down hold one dive between them: letting go of one of two held
// keys keeps diving, and pressing the second neither lifts nor presses again.
TEST_F(UiAutomationTest, SpaceAndDownHoldOneDiveUntilTheLastOfThemIsReleased) {
    // Claims every touch and logs its start, so the number of log entries is the number of times
    // the dive was pressed.
    cover(eng::Rect(0, 0, DESIGN_W, DESIGN_H), 1, false, false);
    // Sends one key event and returns whether the dive's finger is down after it.
    auto key = [this](SDL_Keycode sym, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = sym;
        route(event);
        return input->isFingerDown(shell::InputMapper::SOURCE_KEY_DIVE);
    };
    EXPECT_TRUE(key(SDLK_SPACE, true));
    EXPECT_TRUE(key(SDLK_DOWN, true));
    EXPECT_TRUE(key(SDLK_SPACE, false)) << "Down still holds the dive";
    // Three key events have passed, but only the first may have started a touch.
    EXPECT_EQ(log, Log{"cover:began"}) << "the dive was pressed once";
    EXPECT_FALSE(key(SDLK_DOWN, false));
    EXPECT_FALSE(key(SDLK_DOWN, false)) << "a second release lifts nothing more";

    EXPECT_TRUE(key(SDLK_DOWN, true));
    // The release that follows must find nothing to lift, and no key may still count as held, or
    // Space would be taken for the second key of a dive and start no touch.
    input->cancelAll(); // the window lost focus while Down was held
    EXPECT_FALSE(key(SDLK_DOWN, false));
    EXPECT_TRUE(key(SDLK_SPACE, true)) << "the next key dives again";
}

TEST_F(UiAutomationTest, ListenersThatLetTouchesThroughOrLieElsewhereDoNotCover) {
    button("menu.play");
    // Like the game scene's listener: claims every touch, swallows none.
    cover(eng::Rect(0, 0, DESIGN_W, DESIGN_H), 1, false, false);
    // A popup-like listener and a button asked first, both beside it.
    cover(eng::Rect(80, 0, 40, 40), 1);
    // Spans 90 … 110 across, so although it is asked before menu.play it does not claim the touch
    // at x = 30.
    button("menu.shop", 100, BY, 1);
    EXPECT_EQ(press("menu.play"), Status::READY);
    // Both covers are asked and log it: the first claims the touch but lets it through, the second
    // turns it down because x = 30 lies outside 80 … 120.
    EXPECT_EQ(log, (Log{"cover:began", "cover:began", "menu.play:press", "menu.play:trigger"}));
}

TEST_F(UiAutomationTest, OfButtonsOfOneNameTheOneThatCanBePressedIsAndElseTheFurthestSaysWhy) {
    // The hidden button fails an earlier check than the locked one, so with these two the answer
    // is LOCKED: the reason of the candidate that came closest to being pressed.
    button("menu.play", BX, BY)->setVisible(false);
    button("menu.play", 90, BY)->lock(7);
    EXPECT_EQ(automation().findPress("menu.play", 0).status, Status::LOCKED);

    // Added last and still chosen: the search must not stop at the first button that has the name.
    button("menu.play", 60, BY);
    const UiAutomation::Press found = automation().findPress("menu.play", 0);
    ASSERT_EQ(found.status, Status::READY);
    EXPECT_FLOAT_EQ(found.point.x, toWindow({60, BY}).x);
}

// One way to spoil a press that would succeed. The text names the test, arrange() changes the
// ready button or its surroundings, and expected is the status the search must then give.
struct Refusal {
    const char* what;
    std::function<void(UiAutomationTest&, kel::Button& play)> arrange;
    Status expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it a failure would print the struct's raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }

class PressRefusal : public UiAutomationTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PressRefusal, NothingIsTappedAndTheReasonIsGiven) {
    kel::Button* play = button("menu.play");
    GetParam().arrange(*this, *play);
    // Drops what arranging the case may have logged, so that only the press itself is judged.
    log.clear();
    EXPECT_EQ(press("menu.play"), GetParam().expected);
    // The message is built only if the check fails, which means the log then has an entry for
    // front() to return.
    EXPECT_TRUE(log.empty()) << "the dry run called " << log.front();
    EXPECT_FALSE(play->isPressed());
}

// Moves the button under a new node of the scene and returns that node.
eng::Node* parentOf(UiAutomationTest& t, kel::Button& play) {
    eng::Node* parent = eng::Node::create();
    t.scene()->addChild(parent);
    // The scene may hold the last reference, so without this one the button could be destroyed
    // between leaving the scene and joining the new parent.
    eng::RefPtr<kel::Button> keep(&play);
    // No cleanup, because the button is being moved and has to go on working.
    play.removeFromParentAndCleanup(false);
    parent->addChild(&play);
    return parent;
}

// Every case starts from a pressable button at (30, 20). Some numbers: y = -10 lands at pixel -10
// · 2 + 64 = 44, inside the window but in the lower band. The popup's 64 × 64 area contains the
// centre. The listener that cannot tell covers although its area is far away. The button at x = 35
// spans 25 … 45 and so takes the touch at 30.
const Refusal REFUSALS[] = {
    {"NoButtonOfThatName", [](UiAutomationTest&, kel::Button& play) { play.setAutomationName("menu.shop"); },
     Status::NOT_FOUND},
    {"Invisible", [](UiAutomationTest&, kel::Button& play) { play.setVisible(false); }, Status::HIDDEN},
    {"UnderAnInvisibleAncestor", [](UiAutomationTest& t, kel::Button& play) { parentOf(t, play)->setVisible(false); },
     Status::HIDDEN},
    {"FullyTransparentThroughItsAncestor",
     [](UiAutomationTest& t, kel::Button& play) {
         eng::Node* parent = parentOf(t, play);
         // Without the cascade the parent's opacity would stay its own and the button would remain
         // visible.
         parent->setCascadeOpacityEnabled(true);
         parent->setOpacity(0);
     },
     Status::HIDDEN},
    {"InTheLetterboxBesideTheDrawnArea", [](UiAutomationTest&, kel::Button& play) { play.setPositionY(-10); },
     Status::HIDDEN},
    {"Locked", [](UiAutomationTest&, kel::Button& play) { play.lock(3); }, Status::LOCKED},
    {"UnderAPopupLikeListener", [](UiAutomationTest& t, kel::Button&) { t.cover(eng::Rect(0, 0, 64, 64), 1); },
     Status::COVERED},
    {"UnderASwallowingListenerThatCannotTell",
     [](UiAutomationTest& t, kel::Button&) { t.cover(eng::Rect(100, 50, 1, 1), 1, false); }, Status::COVERED},
    {"UnderAButtonAskedFirst", [](UiAutomationTest& t, kel::Button&) { t.button("popup.close", BX + 5, BY, 1); },
     Status::COVERED},
    {"UnderAScreenOfTheOverlay",
     [](UiAutomationTest& t, kel::Button&) {
         // The board has no columns and no close callback: being open is enough to cover the
         // scene.
         t.overlay.showBoard({"Achievements", {}, "achievements"}, nullptr);
         t.drawOverlay();
     },
     Status::COVERED},
    {"WhileAnotherFingerIsDown",
     [](UiAutomationTest& t, kel::Button&) {
         // The finger is down away from the button, but it holds id 0. The press would be a second
         // finger, which buttons do not answer.
         t.input->fingerDown(shell::InputMapper::SOURCE_MOUSE, {120, 60});
     },
     Status::COVERED},
};

// The texts become parts of test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Buttons, PressRefusal, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.what); });

// --- The overlay's buttons ------------------------------------------------------------------

TEST_F(UiAutomationTest, TheOverlaysTopScreenTakesThePressAndTheOneBelowIsCovered) {
    // The callbacks write to these locals, so both screens have to be closed before the test ends.
    std::vector<std::string> states;
    bool boardClosed = false;
    // Opened before the ad, so the board lies beneath it.
    overlay.showBoard({"Leaderboards", {}, "leaderboard"}, [&] { boardClosed = true; });
    overlay.playVideoAd(shell::VideoAdChoice::COMPLETE, true, [&](const std::string& s) { states.push_back(s); });
    drawOverlay();

    EXPECT_EQ(automation().findPress("leaderboard.close", 0).status, Status::COVERED);
    EXPECT_EQ(automation().findPress("video.close", 0).status, Status::NOT_FOUND) << "Close shows once it completed";
    EXPECT_EQ(press("video.skip"), Status::READY);
    // A skipped ad ends without "completed".
    EXPECT_EQ(states, (std::vector<std::string>{"started", "ended"}));
    // The tap on the ad's button must not reach the board beneath it as well.
    EXPECT_FALSE(boardClosed);

    drawOverlay();
    EXPECT_EQ(automation().findPress("video.skip", 0).status, Status::NOT_FOUND);
    EXPECT_EQ(press("leaderboard.close"), Status::READY);
    EXPECT_TRUE(boardClosed);
    EXPECT_FALSE(overlay.isModal());
    drawOverlay();
    EXPECT_EQ(automation().findPress("leaderboard.close", 0).status, Status::NOT_FOUND);
}

TEST_F(UiAutomationTest, TheAdsButtonIsNamedCloseOnceTheAdCompleted) {
    std::vector<std::string> states;
    overlay.playVideoAd(shell::VideoAdChoice::COMPLETE, false, [&](const std::string& s) { states.push_back(s); });
    drawOverlay();
    // The first step puts the ad up, and this one adds its whole length, so the elapsed time is
    // past the end whatever adSeconds is set to.
    drawOverlay(overlay.getTiming().adSeconds);
    EXPECT_EQ(automation().findPress("video.skip", 0).status, Status::NOT_FOUND);
    EXPECT_EQ(press("video.close"), Status::READY);
    EXPECT_EQ(states, (std::vector<std::string>{"started", "completed", "ended"}));
}

// --- The UI dump ------------------------------------------------------------------------------

class TitleScene : public eng::Scene {
public:
    static TitleScene* create() { return eng::createAutoreleased<TitleScene>(); }
};

// The class name is expected bare, without the unnamed namespace around it. Once a name is set it
// wins over the class.
TEST(UiAutomationSceneName, IsTheScenesNameElseItsClass) {
    EXPECT_EQ(UiAutomation::sceneName(nullptr), "");
    // create() returns an autoreleased object; the reference keeps it alive through the checks.
    eng::RefPtr<TitleScene> title(TitleScene::create());
    EXPECT_EQ(UiAutomation::sceneName(title.get()), "TitleScene");
    title->setName("menu");
    EXPECT_EQ(UiAutomation::sceneName(title.get()), "menu");
}

// Members of the dump's nodes, read back.
struct Dumped {
    std::string name, kind, text, button;
    float x, y, width, height, opacity;
    // An int rather than a bool, because absent has to differ from unlocked: 0 is unlocked and 1
    // locked.
    int locked; // -1: absent
};

std::vector<Dumped> readNodes(const rapidjson::Document& doc) {
    std::vector<Dumped> nodes;
    for (const auto& n : doc["nodes"].GetArray()) {
        // The initialisers follow the order in which Dumped declares its members, so a reordering
        // there must be repeated here.
        Dumped d{n["name"].GetString(),
                 n["kind"].GetString(),
                 n.HasMember("text") ? n["text"].GetString() : "",
                 n.HasMember("button") ? n["button"].GetString() : "",
                 n["x"].GetFloat(),
                 n["y"].GetFloat(),
                 n["width"].GetFloat(),
                 n["height"].GetFloat(),
                 n["opacity"].GetFloat(),
                 n.HasMember("locked") ? (n["locked"].GetBool() ? 1 : 0) : -1};
        nodes.push_back(d);
    }
    return nodes;
}

TEST_F(UiAutomationTest, TheDumpListsNamedButtonsAndTextsWithTheirPlacesOpacityLocksAndTexts) {
    scene()->setName("menu");
    kel::Button* play = button("menu.play");
    FastLabel* caption = FastLabel::create("Play", FONT, FastLabel::LOW, FastLabel::NONE);
    caption->setPosition(BW / 2, BH / 2); // the content's box spans 0 … BW from its origin
    play->getContent()->addChild(caption);
    kel::Button* shop = button("menu.shop", 90, BY);
    shop->lock(4);

    // A faded group whose opacity reaches its label, with a text to escape.
    eng::Node* faded = eng::Node::create();
    faded->setCascadeOpacityEnabled(true);
    // 51 of 255 is 0.2, the opacity expected for the label below.
    faded->setOpacity(51);
    scene()->addChild(faded);
    // The literal is split because the "e" is a hex digit: joined on, it would be read as part of
    // the \x9f escape. The final \xff is never valid in UTF-8.
    const std::string raw = "Gr\xc3\xbc\xc3\x9f"
                            "e \"1\"\\\n\xff";
    eng::Label* score = eng::Label::createWithSystemFont(raw, "sans-serif", 12);
    score->setPosition(64, 50);
    faded->addChild(score);

    // Not listed: an empty label, a label under an invisible node, an unnamed
    // button of its own (its label is, with the button's lock).
    scene()->addChild(FastLabel::create("", FONT, FastLabel::LOW, FastLabel::NONE));
    eng::Node* gone = eng::Node::create();
    gone->setVisible(false);
    gone->addChild(FastLabel::create("never", FONT, FastLabel::LOW, FastLabel::NONE));
    scene()->addChild(gone);
    kel::Button* unnamed = button("", 100, 40);
    unnamed->getContent()->addChild(FastLabel::create("?", FONT, FastLabel::LOW, FastLabel::NONE));

    overlay.showToast("Saved");
    drawOverlay();

    // The frame number is handed in by the caller and only has to come back unchanged.
    const std::string text = shell::uiSnapshotToJson(automation().snapshot(), 42);
    rapidjson::Document doc;
    // By default the parser lets malformed UTF-8 pass. With this flag the raw \xff would be a
    // parse error, so the dump has to have replaced it.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_EQ(doc["frame"].GetInt(), 42);
    EXPECT_STREQ(doc["scene"].GetString(), "menu");
    EXPECT_EQ(doc["window"]["width"].GetInt(), 256);
    EXPECT_EQ(doc["window"]["height"].GetInt(), 256);

    const std::vector<Dumped> nodes = readNodes(doc);
    // The play button, its caption, the shop button, the score, the "?" and the toast. Checked
    // with ASSERT because the indices below rely on it.
    ASSERT_EQ(nodes.size(), 6u) << text;
    // Scene nodes in drawing order, then the overlay's.
    const Dumped& playNode = nodes[0];
    EXPECT_EQ(playNode.name, "menu.play");
    EXPECT_EQ(playNode.kind, "button");
    // The place is the lower left corner in window pixels: (30 - 10) · 2 = 40 across and (20 - 5)
    // · 2 + 64 = 94 up.
    EXPECT_NEAR(playNode.x, (BX - BW / 2) * SCALE, 0.01);
    EXPECT_NEAR(playNode.y, (BY - BH / 2) * SCALE + BOX_Y, 0.01);
    EXPECT_NEAR(playNode.width, BW * SCALE, 0.01);
    EXPECT_NEAR(playNode.height, BH * SCALE, 0.01);
    EXPECT_NEAR(playNode.opacity, 1, 0.001);
    EXPECT_EQ(playNode.locked, 0);

    const Dumped& captionNode = nodes[1];
    EXPECT_EQ(captionNode.kind, "label");
    EXPECT_EQ(captionNode.name, "");
    EXPECT_EQ(captionNode.text, "Play");
    // A label inside a button carries that button's name and lock, which ties the text to what can
    // be pressed.
    EXPECT_EQ(captionNode.button, "menu.play");
    EXPECT_EQ(captionNode.locked, 0);
    // The caption sits centred on the button's centre.
    EXPECT_NEAR(captionNode.x + captionNode.width / 2, BX * SCALE, 0.01);
    EXPECT_NEAR(captionNode.width, caption->getContentSize().width * SCALE, 0.01);

    EXPECT_EQ(nodes[2].name, "menu.shop");
    EXPECT_EQ(nodes[2].locked, 1);

    const Dumped& scoreNode = nodes[3];
    EXPECT_EQ(scoreNode.text, "Gr\xc3\xbc\xc3\x9f"
                              "e \"1\"\\\n\xef\xbf\xbd")
        << "malformed bytes as U+FFFD";
    // No button lies above this label, so the member is left out rather than written as false.
    EXPECT_EQ(scoreNode.locked, -1);
    EXPECT_NEAR(scoreNode.opacity, 0.2, 0.001);
    const eng::Size scoreSize = score->getContentSize();
    // Worked out from the label's own size and anchor, so the check holds for any font metrics.
    EXPECT_NEAR(scoreNode.x, (64 - scoreSize.width * score->getAnchorPoint().x) * SCALE, 0.01);
    EXPECT_NEAR(scoreNode.height, scoreSize.height * SCALE, 0.01);

    EXPECT_EQ(nodes[4].name, "");
    EXPECT_EQ(nodes[4].kind, "label");
    EXPECT_EQ(nodes[4].text, "?");
    EXPECT_EQ(nodes[4].button, "");
    // An empty button name reads the same as a missing one. The lock is what shows that this label
    // belongs to a button.
    EXPECT_EQ(nodes[4].locked, 0);

    // The overlay's toast comes last, placed in window pixels: below the
    // design area, in the letterbox.
    EXPECT_EQ(nodes[5].text, "Saved");
    EXPECT_LT(nodes[5].y, BOX_Y);
}

TEST_F(UiAutomationTest, TheDumpOfAnOverlayScreenHasItsNamedCloseButton) {
    // One column with one entry, enough to see that the contents of a board are listed too.
    overlay.showBoard({"Achievements", {{"Unlocked", {"First dive"}}}, "achievements"}, nullptr);
    drawOverlay();
    const shell::UiSnapshot snapshot = automation().snapshot();
    std::vector<std::string> names, texts;
    for (const shell::UiElement& e : snapshot.elements) {
        // Anything that is not a button is gathered by its text, the caption of the close button
        // included.
        if (e.kind == "button") names.push_back(e.name);
        else texts.push_back(e.text);
    }
    // Compared as a whole list, so a second button on the board would fail the test.
    EXPECT_EQ(names, std::vector<std::string>{"achievements.close"});
    EXPECT_NE(std::find(texts.begin(), texts.end(), "First dive"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Close"), texts.end());
}

} // namespace
