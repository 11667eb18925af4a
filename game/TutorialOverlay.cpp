/*
 * Shows a tutorial by revealing HUD elements, framing a region and dimming the rest, then plays
 * timed hints once the tutorial is dismissed. Nodes are built once, hidden, and reused: show and
 * showSpeech set their size, place and start state, and actions fade them in and out. Nearly every
 * animation runs under ACTION_TAG, so a new one replaces the old on the same node, and a leftover
 * fade-out cannot hide what was just shown. dismiss leaves the finger and the frame where they
 * stood, and playHints fades them in again at that spot, so it belongs after show and dismiss.
 */
#include "game/TutorialOverlay.h"

#include <utility>

#include "core/GameState.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/NinePatchSprite.h"
#include "engine/sprite/Sprite.h"
#include "game/Hud.h"
#include "game/RunHost.h"
#include "game/Tutorial.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "ui/FastLabel.h"

namespace {

float sw() { return static_cast<float>(SCREEN_WIDTH); }
float sh() { return static_cast<float>(SCREEN_HEIGHT); }
float unit() { return static_cast<float>(UI_UNIT); }

// Looks the key up with find, so a missing text gives an empty string and adds no entry to LOCALE.
std::string localized(const std::string& key) {
    const auto it = LOCALE.find(key);
    return it == LOCALE.end() ? std::string() : it->second;
}

// The added width and height are totals: around a fixed centre, each side gains half of them.
eng::Size grown(const eng::Size& size, float width, float height) { return {size.width + width, size.height + height}; }

// A node's position is given in its parent's space, so the parent does the conversion; a node
// without a parent keeps its position as it is.
eng::Vec2 worldPosition(const eng::Node* node) {
    const eng::Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

// The slow sway of the speech bubble and the label about their vertical
// axis: from -2° to 2° and back in 3 s each way.
void sway(eng::Node* node) {
    // Starts at the angle where the loop ends, so neither the first leg nor any repeat jumps.
    node->setRotation3D({0, -2, 0});
    // Carries no ACTION_TAG, so the fades and reveals that replace each other under that tag leave
    // the sway running.
    node->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::EaseSineInOut::create(eng::RotateTo::create(3, eng::Vec3(0, 2, 0))),
                              eng::EaseSineInOut::create(eng::RotateTo::create(3, eng::Vec3(0, -2, 0))))));
}

// Wraps the picture change in an action, so it happens when a sequence reaches it and not when the
// sequence is built.
eng::FiniteTimeAction* fingerFrame(eng::Sprite* finger, bool pressed) {
    return eng::CallFunc::create(
        [finger, pressed] { finger->setSpriteFrame(pressed ? "tutorial_finger_pressed" : "tutorial_finger"); });
}

// Builds a new action at each call, since every node needs an instance of its own. The closing
// Hide makes the node invisible as well as transparent.
eng::FiniteTimeAction* fadeOutAndHide() {
    return eng::Sequence::create(eng::FadeTo::create(0.15f, 0), eng::Hide::create());
}

// Reaches the wanted font size by scaling: a label whose own size is 40 gets scale 0.75 for a
// wanted 30. Its content size therefore stays unscaled, and measuring it needs kel::scaledSize. A
// reported size of 0 leaves the scale at 1 and avoids the division.
FastLabel* createLabel(const std::string& text, FastLabel::OutlineSize outline, float fontSize) {
    FastLabel* label = FastLabel::create(text, "fonts/font.ttf", FastLabel::LOW, outline);
    label->setScale(label->getFontSize() > 0 ? fontSize / label->getFontSize() : 1.0f);
    return label;
}

} // namespace

TutorialOverlay::TutorialOverlay(RunHost& run, Hud& hud, eng::Node* layer, eng::Node* timerParent)
    : _run(run), _hud(hud), _layer(layer), _timerParent(timerParent) {
    _margin = sw() * 0.015f;
    for (eng::LayerColor*& dimming : _dimming) {
        dimming = eng::LayerColor::create(eng::Color4B(0, 0, 0, 0));
        dimming->setVisible(false);
        _layer->addChild(dimming, 1);
    }

    _frame = eng::NinePatchSprite::createWithSpriteFrameName("tutorial_frame", eng::Rect());
    _frame->setAnchorPoint({0.5f, 0.5f});
    _frame->setVisible(false);
    _layer->addChild(_frame, 1);

    _speech = eng::Node::create();
    // Lets the fades that run on the speech node reach the bubble and the label inside it.
    _speech->setCascadeOpacityEnabled(true);
    _speech->setVisible(false);
    _bubble = eng::NinePatchSprite::createWithSpriteFrameName("tutorial_speech_bubble", eng::Rect());
    _bubble->setAnchorPoint({0.5f, 0.5f});
    _speech->addChild(_bubble);
    _speechLabel = createLabel("", FastLabel::NONE, unit() * 0.5f);
    _speechLabel->setAlignment(FastLabel::CENTER);
    _speechLabel->setLineDistance(1.15f);
    _speechLabel->setTextColor(eng::Color4B(0, 0, 0, 255));
    _speech->addChild(_speechLabel);
    sway(_speech);
    _layer->addChild(_speech, 1);

    _finger = eng::Sprite::createWithSpriteFrameName("tutorial_finger");
    const float fingerWidth = _finger->getContentSize().width;
    // Makes the finger 11% of the screen's width. The scale is kept because _reveal needs the
    // resting scale each time; a picture of width 0 gets 1 instead of a division by zero.
    _fingerScale = fingerWidth > 0 ? sw() * 0.11f / fingerWidth : 1.0f;
    _finger->setScale(_fingerScale);
    _finger->setVisible(false);
    _layer->addChild(_finger, 1);

    _tapToContinue = createLabel(localized("tutorial_tap_to_continue"), FastLabel::THIN, unit() * 0.5f);
    _tapToContinue->setOutlineColor(eng::Color4B(64, 64, 64, 255));
    // createLabel has put the font size into the scale, so this value must be kept for _reveal to
    // restore it.
    _tapToContinueScale = _tapToContinue->getScale();
    _tapToContinue->setPosition(sw() * 0.5f, unit() * 1.5f);
    _tapToContinue->setVisible(false);
    sway(_tapToContinue);
    _layer->addChild(_tapToContinue, 1);
}

// The table is indexed by the Tutorial constants, so its order must follow theirs, and the bound
// of 8 must grow with it. An id out of range gives an empty string.
std::string TutorialOverlay::speechText(int id) {
    static const char* const KEYS[] = {"tutorial_dive",      "tutorial_switch_layer", "tutorial_crashes",
                                       "tutorial_obstacles", "tutorial_lifes",        "tutorial_berries",
                                       "tutorial_fireflies", "tutorial_night"};
    return id >= 0 && id < 8 ? localized(KEYS[id]) : std::string();
}

// --- Showing a tutorial ---------------------------------------------------------------------------------

void TutorialOverlay::_reveal(eng::Node* node, float baseScale, float delay) {
    // From the node's own size, even when an earlier reveal was cut short;
    // the last tutorial's fade-out would hide it again if it still ran.
    node->stopActionByTag(ACTION_TAG);
    node->setScale(baseScale);
    Hud::reveal(node, delay);
}

// The two control tutorials frame half the screen, the others a HUD element. An element's size and
// centre are taken before its _reveal, which changes the scale. Whatever the id, the last line
// reveals "tap to continue", so even a tutorial without a frame can be left.
void TutorialOverlay::show(int id) {
    const float m = _margin;
    // Leaves a margin on every side of the half: with a width of 2000 the margin is 30 and the
    // frame 940 wide, so centred at 500 it spans 30 to 970.
    const eng::Size halfScreen(0.5f * sw() - 2 * m, sh() - 2 * m);
    const float p = _hud.getPortraitScale();
    switch (id) {
    case Tutorial::DIVE:
        _reveal(_hud.getPortrait(), p, 0);
        // The finger comes in from beyond the left edge and stays pressed at the end, because a
        // dive is a hold.
        _runFinger({-0.1f * sw(), 0.4f * sh()}, {0.2f * sw(), 0.5f * sh()}, false);
        _frameAround(halfScreen, {0.25f * sw(), 0.5f * sh()}, 0, 0.25f);
        break;
    case Tutorial::SWITCH_LAYER:
        // Changing layers is a tap, so this finger comes from the right and lets go again.
        _runFinger({1.1f * sw(), 0.4f * sh()}, {0.8f * sw(), 0.5f * sh()}, true);
        _frameAround(halfScreen, {0.75f * sw(), 0.5f * sh()}, 0, 0.25f);
        break;
    case Tutorial::CRASHES:
    case Tutorial::OBSTACLES:
    case Tutorial::LIVES: {
        eng::Sprite* back = _hud.getHealthBack();
        // The bar's full size, before the reveal halves it.
        back->setScale(p);
        const eng::Size size = grown(kel::scaledSize(back), 5 * m, 2 * m);
        const eng::Vec2 centre = worldPosition(back);
        _reveal(back, p, 0);
        _reveal(_hud.getHealthFill(), p, 0);
        _frameAround(size, centre, 0.25f, 0.5f);
        break;
    }
    case Tutorial::BERRIES: {
        // The berries' tutorial also slides the pause button to its resting height, keeping its x.
        kel::Button* pause = _hud.getPauseButton();
        pause->runAction(eng::EaseSineOut::create(
            eng::MoveTo::create(0.25f, {pause->getPositionX(), _hud.getPauseButtonRestingY()})));
        eng::Node* berries = _hud.getBerryGroup();
        const eng::Size size = grown(berries->getContentSize(), 1.4f * m, 0.8f * m);
        const eng::Vec2 centre = worldPosition(berries);
        _reveal(berries, 1, 0);
        _frameAround(size, centre, 0.25f, 0.5f);
        break;
    }
    case Tutorial::FIREFLIES:
    case Tutorial::NIGHT: {
        eng::Node* slots = _hud.getFireflySlots();
        const int count = static_cast<int>(_hud.getFireflyViews().size());
        // Without slots there is no first or last view to measure, so nothing is framed; the label
        // below still appears.
        if (count == 0) break;
        // Measured at the slots' own scale, before the reveal halves it.
        slots->setScale(1);
        const eng::Vec2 a = _hud.getFireflyViewPosition(0), b = _hud.getFireflyViewPosition(count - 1);
        const eng::Size slot = slots->getChildren().front()->getContentSize();
        const eng::Size q(slot.width * p, slot.height * p);
        // The distance between the first and last slot plus one slot covers half a slot beyond
        // each end, and 2 * m adds the margin. With slots at 100 and 400, 80 wide, and a margin of
        // 10, the frame is 400 wide around 250. A single slot gives a distance of 0.
        const eng::Size size(b.x - a.x + q.width + 2 * m, q.height + 1.2f * m);
        _reveal(slots, 1, 0);
        _frameAround(size, {a.x + (b.x - a.x) * 0.5f, a.y}, 0.25f, 0.5f);
        break;
    }
    default: break;
    }
    _reveal(_tapToContinue, _tapToContinueScale, 1);
}

void TutorialOverlay::_runFinger(const eng::Vec2& from, const eng::Vec2& to, bool releaseAgain) {
    _finger->setSpriteFrame("tutorial_finger");
    _finger->setPosition(from);
    // The finger travels for 1.5 s, rests and presses at 1.75 s; with releaseAgain it lets go at
    // 2.15 s.
    std::vector<eng::FiniteTimeAction*> steps{eng::EaseSineOut::create(eng::MoveTo::create(1.5f, to)),
                                              eng::DelayTime::create(0.25f), fingerFrame(_finger, true)};
    if (releaseAgain) {
        steps.push_back(eng::DelayTime::create(0.4f));
        steps.push_back(fingerFrame(_finger, false));
    }
    // Must come before the movement starts: _reveal stops whatever runs under ACTION_TAG and would
    // stop the movement too.
    _reveal(_finger, _fingerScale, 0);
    kel::replaceAction(_finger, ACTION_TAG, eng::Sequence::create(steps));
}

void TutorialOverlay::_frameAround(const eng::Size& size, const eng::Vec2& centre, float frameDelay,
                                   float dimmingDelay) {
    _frame->setContentSize(size);
    _frame->setPosition(centre);
    _reveal(_frame, 1, frameDelay);

    // The black layers overlap the frame's border by P, so no light shows
    // between them and the frame.
    const float P = _frame->getOriginalSize().width * 0.024f;
    // The inner edges of the frame: a centre of 500, a width of 400 and a P of 5 give 305 and 695.
    const float left = centre.x - size.width / 2 + P, right = centre.x + size.width / 2 - P;
    const float bottom = centre.y - size.height / 2 + P, top = centre.y + size.height / 2 - P;
    // Left, top, right and bottom. The top and bottom areas take the whole width and the side
    // areas only the height between them, so no two overlap and dim a spot twice.
    const eng::Rect areas[4] = {{0, bottom, left, size.height - 2 * P},
                                {0, top, sw(), sh() - top},
                                {right, bottom, sw() - right, size.height - 2 * P},
                                {0, 0, sw(), bottom}};
    for (int i = 0; i < 4; ++i) {
        eng::LayerColor* dimming = _dimming[i];
        dimming->setPosition(areas[i].origin);
        dimming->setContentSize(areas[i].size);
        // Visible but transparent from the start, so that the fade after the delay has something
        // to raise. 128 is about half black.
        dimming->setVisible(true);
        dimming->setOpacity(0);
        kel::replaceAction(
            dimming, ACTION_TAG,
            eng::Sequence::create(eng::DelayTime::create(dimmingDelay), eng::FadeTo::create(0.25f, 128)));
    }
}

// Leaves the speech bubble alone: that closes through hideSpeech or after its own seconds.
void TutorialOverlay::dismiss() {
    // Taking the sequence to its end also runs its picture changes, so the finger is left pressed
    // after a dive and released after a layer switch, however early the tap came. Once the
    // movement is over there may be no action to finish.
    if (eng::Action* movement = _finger->getActionByTag(ACTION_TAG)) movement->update(1);
    for (eng::Node* node :
         {static_cast<eng::Node*>(_frame), static_cast<eng::Node*>(_tapToContinue), static_cast<eng::Node*>(_finger)}) {
        kel::replaceAction(node, ACTION_TAG, fadeOutAndHide());
    }
    for (eng::LayerColor* dimming : _dimming) kel::replaceAction(dimming, ACTION_TAG, fadeOutAndHide());
}

// During the fade-out of dismiss the label is still visible for 0.15 s; the opacity test already
// answers false then.
bool TutorialOverlay::isTapToContinueShown() const {
    return kel::isNodeVisibleInSceneGraph(_tapToContinue) && _tapToContinue->getOpacity() == 255;
}

// --- Speech ---------------------------------------------------------------------------------------------------

void TutorialOverlay::showSpeech(const std::string& text, float seconds, bool belowFireflySlots) {
    const float m = _margin;
    // The heights differ by exactly one UI unit, which makes room for the slots.
    const float k = belowFireflySlots ? 3.2f : 2.2f;
    // This point is near the bubble's top left corner; the bubble hangs down and to the right from
    // it.
    _speech->setPosition(m + 1.5f * unit(), sh() - m - k * unit());
    _speechLabel->setText(text);
    // Measured after the text is set, since the bubble takes its size from the label plus half a
    // unit on each side.
    const eng::Size label = kel::scaledSize(_speechLabel);
    _bubble->setContentSize(grown(label, unit(), unit()));
    const eng::Size bubble = _bubble->getContentSize();
    // The bubble is anchored at its middle, so this puts its left edge at -m and its top at 0. A
    // bubble of 300 by 100 with a margin of 20 is centred at (130, -50). Scaling the speech node
    // then lets it grow out of that corner.
    _bubble->setPosition(bubble.width * 0.5f - m, -bubble.height * 0.5f);
    _speechLabel->setPosition(_bubble->getPosition());

    _speech->setOpacity(0);
    _speech->setScale(0.5f);
    std::vector<eng::FiniteTimeAction*> steps{
        eng::Show::create(),
        eng::Spawn::create(eng::FadeTo::create(0.25f, 255), eng::EaseBackOut::create(eng::ScaleTo::create(0.25f, 1)))};
    // The time counts from the end of the 0.25 s opening. hideSpeech replaces this very sequence
    // under the same tag, so it has to be the last step.
    if (seconds > 0) {
        steps.push_back(eng::DelayTime::create(seconds));
        steps.push_back(eng::CallFunc::create([this] { hideSpeech(); }));
    }
    // Also drops the pending hide of an earlier speech, which would otherwise close the new one
    // too soon.
    kel::replaceAction(_speech, ACTION_TAG, eng::Sequence::create(steps));

    if (eng::Animation* speak = _hud.getAnimation("speak")) {
        // A tag of its own lets the talking be stopped without touching the portrait's other
        // actions.
        kel::replaceAction(_hud.getPortrait(), SPEAK_TAG, eng::RepeatForever::create(eng::Animate::create(speak)));
    }
}

// Plays the opening backwards and hides the node at the end. The portrait stops talking at once,
// without waiting for the fade.
void TutorialOverlay::hideSpeech() {
    kel::replaceAction(
        _speech, ACTION_TAG,
        eng::Sequence::create(eng::Spawn::create(eng::FadeTo::create(0.25f, 0),
                                                 eng::EaseBackIn::create(eng::ScaleTo::create(0.25f, 0.5f))),
                              eng::Hide::create()));
    eng::Sprite* portrait = _hud.getPortrait();
    portrait->stopActionByTag(SPEAK_TAG);
    // The animation can stop at any of its pictures, so the resting one is set again.
    portrait->setSpriteFrame("hud_character_f0");
}

// --- The hints after the dive and the layer switch -----------------------------------------------------------

eng::Node* TutorialOverlay::_startTimer() {
    // Registered before the caller runs the hints on it, so they go by the run's clock from their
    // first step. The parent keeps the node until the hints' closing RemoveSelf.
    eng::Node* timer = eng::Node::create();
    _run.registerOnGameActionManagerAndScheduler(timer);
    _timerParent->addChild(timer);
    return timer;
}

// Changes neither place nor scale, so the node appears where the tutorial left it. Show comes
// first because an earlier fadeOutAndHide left the node invisible; a null `then` leaves it shown
// until another action replaces this one.
void TutorialOverlay::_fadeIn(eng::Node* node, eng::FiniteTimeAction* then) {
    std::vector<eng::FiniteTimeAction*> steps{eng::Show::create(), eng::FadeTo::create(0.25f, 255)};
    if (then) steps.push_back(then);
    kel::replaceAction(node, ACTION_TAG, eng::Sequence::create(steps));
}

// An empty `done` is accepted on every path.
void TutorialOverlay::playHints(int id, std::function<void()> done) {
    if (id == Tutorial::DIVE) {
        _diveHints(_startTimer(), std::move(done));
    } else if (id == Tutorial::SWITCH_LAYER) {
        _switchHints(_startTimer(), std::move(done));
    } else if (done) {
        done();
    }
}

void TutorialOverlay::_diveHints(eng::Node* timer, std::function<void()> done) {
    // Looks the fireflies' flag up at each call, so the bubble's height follows the state at the
    // moment of speaking.
    auto speak = [this](const char* key, float seconds) {
        showSpeech(localized(key), seconds, GameState::isTutorialCompleted(Tutorial::FIREFLIES));
    };
    eng::Sprite* finger = _finger;
    // Steps fall at 0.4, 5.4, 9.4 and 16.4 s of the run's clock, and `done` at 22.4 s. The waits
    // outlast each timed speech: the one from 0.4 s is gone by 4.9 s. Only these waits follow the
    // run; the fades they start keep to the engine's clock.
    timer->runAction(eng::Sequence::create(
        eng::DelayTime::create(0.4f), eng::CallFunc::create([this, speak, finger] {
            // Let go at the top.
            speak("tutorial_dive_release", 4);
            // The finger fades in still pressed, as dismiss left it, and lets go half a second
            // later.
            _fadeIn(finger, eng::Sequence::create(eng::DelayTime::create(0.25f), fingerFrame(finger, false),
                                                  eng::DelayTime::create(1), fadeOutAndHide()));
        }),
        eng::DelayTime::create(5), eng::CallFunc::create([this, speak, finger] {
            // Dive again, down the next slope.
            speak("tutorial_dive_2", 0);
            // Without a following action the frame stays until the next step sends it away; the
            // speech above has no time limit for the same reason.
            _fadeIn(_frame, nullptr);
            _fadeIn(finger, eng::Sequence::create(eng::DelayTime::create(0.25f), fingerFrame(finger, true)));
        }),
        eng::DelayTime::create(4), eng::CallFunc::create([this, speak, finger] {
            // And let go at the top again.
            speak("tutorial_dive_release_2", 4);
            // The finger is still on screen here, so it needs no fade-in, only the release and the
            // way out.
            kel::replaceAction(finger, ACTION_TAG,
                               eng::Sequence::create(eng::DelayTime::create(0.25f), fingerFrame(finger, false),
                                                     eng::DelayTime::create(2.5f), fadeOutAndHide()));
            kel::replaceAction(_frame, ACTION_TAG,
                               eng::Sequence::create(eng::DelayTime::create(2.5f), fadeOutAndHide()));
        }),
        eng::DelayTime::create(7), eng::CallFunc::create([speak] { speak("tutorial_dive_jump", 5); }),
        eng::DelayTime::create(6), eng::CallFunc::create([done] {
            if (done) done();
        }),
        eng::RemoveSelf::create()));
}

// The hint comes after 2 s and `done` after 10 s; the speech in between has closed by 8.5 s. The
// timer removes itself last, after `done` has run.
void TutorialOverlay::_switchHints(eng::Node* timer, std::function<void()> done) {
    eng::Sprite* finger = _finger;
    timer->runAction(eng::Sequence::create(
        eng::DelayTime::create(2), eng::CallFunc::create([this, finger] {
            showSpeech(localized("tutorial_switch_layer_2"), 6, GameState::isTutorialCompleted(Tutorial::FIREFLIES));
            _fadeIn(_frame, eng::Sequence::create(eng::DelayTime::create(4), fadeOutAndHide()));
            // With the fade-in, the finger presses at 2.5 s, lets go at 2.9 s and starts to fade
            // at 3.9 s, while the frame stays until 4.25 s.
            _fadeIn(finger, eng::Sequence::create(eng::DelayTime::create(2.25f), fingerFrame(finger, true),
                                                  eng::DelayTime::create(0.4f), fingerFrame(finger, false),
                                                  eng::DelayTime::create(1), fadeOutAndHide()));
        }),
        eng::DelayTime::create(8), eng::CallFunc::create([done] {
            if (done) done();
        }),
        eng::RemoveSelf::create()));
}
