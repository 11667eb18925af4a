/*
 * Builds the card shown after a run and plays its presentation. init lays out the header, hidden
 * rows and the buttons; present then fills in the run's numbers and queues the whole show at once
 * as delayed actions. The timed entrances run on a private action manager that stepPresentation
 * advances, so the caller must keep stepping it, and fast forward is simply a larger step. Bonus
 * tags push _bonusTime on, and the header, rows, decorations and ring start relative to it, so the
 * tags have to come first.
 */
#include "game/ResultsPopup.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Cache.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/io/Random.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/FontFace.h"
#include "game/GameLogic.h"
#include "game/Hud.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "menu/InfoMarker.h"
#include "menu/MenuUi.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/LabelDigitAnimator.h"

// Static, so the cycle of counter sounds runs on from one card to the next instead of starting
// over.
int ResultsPopup::_counterSoundIndex = 0;

namespace {

constexpr float PI = 3.14159265358979f;
// The card is a light panel: its rows are written in the ink of the game's
// other cards, since white would not read on it.
const eng::Color4B INK = MenuUi::ink();
// Multipliers and the equals sign: only their outline shows, faintly.
const eng::Color4B CLEAR(255, 255, 255, 0);
const eng::Color4B FAINT_INK(86, 58, 38, 110);
const eng::Color4B TAG_OUTLINE(64, 64, 64, 128);
const eng::Color4B RING_GREEN(96, 144, 22, 255);
// The tag of the value counters (LabelDigitAnimator's callers look them up by it).
constexpr int COUNTER_TAG = 4;

// The text's first `bytes` bytes, cut back to the last whole UTF-8 character.
std::string prefixOf(const std::string& text, std::size_t bytes) {
    // Bytes of the form 10xxxxxx continue a character, so a cut in front of one steps back. For a
    // two-byte letter a limit of 1 gives an empty text and a limit of 2 the whole letter.
    std::size_t end = std::min(bytes, text.size());
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The UTF-16 code units of a text, each as a one-letter UTF-8 text (a unit
// of a surrogate pair, which is no letter of its own, as U+FFFD).
std::vector<std::string> utf16Letters(const std::string& text) {
    std::vector<std::string> letters;
    // A character at or above U+10000 yields two entries, both U+FFFD, and other characters yield
    // one, so the number of entries equals the text's length in UTF-16 units. The ring spaces its
    // letters by that number.
    for (char32_t c : eng::decodeUtf8(text)) {
        const int units = c >= 0x10000 ? 2 : 1;
        for (int i = 0; i < units; ++i) {
            std::string letter;
            eng::appendUtf8(letter, units == 2 ? 0xFFFD : c);
            letters.push_back(letter);
        }
    }
    return letters;
}

// Transparent at scale 0.5; after `delay` it fades in while an ease-back-out
// scale brings it to 1, then `then` runs.
void arrive(eng::Node* node, float delay, float duration, const std::function<void()>& then) {
    // The start state is set at once, so the node stays invisible during the delay. Set the node's
    // clock before calling this, because the action is started here. The scale ends at 1 whatever
    // it was before, so a picture's own size has to be set on a child of the node.
    node->setScale(0.5f);
    node->setOpacity(0);
    node->runAction(
        eng::Sequence::create(eng::DelayTime::create(delay),
                              eng::Spawn::create(eng::FadeTo::create(duration, 255),
                                                 eng::EaseBackOut::create(eng::ScaleTo::create(duration, 1))),
                              eng::CallFunc::create(then)));
}

float positiveModulo(float value, float modulus) {
    // fmod keeps the sign of its first argument: -30 modulo 360 gives -30 there and 330 here.
    const float m = std::fmod(value, modulus);
    return m < 0 ? m + modulus : m;
}

// Moves the node to another parent, keeping its actions and callbacks.
void reparent(eng::Node* node, eng::Node* parent) {
    // Between the two calls no parent holds the node; without this reference the removal could
    // destroy it before it is added again.
    eng::RefPtr<eng::Node> keep(node);
    node->removeFromParentAndCleanup(false);
    parent->addChild(node);
}

} // namespace

ResultsPopup* ResultsPopup::create(const Actions& actions) { return eng::createAutoreleased<ResultsPopup>(actions); }

ResultsPopup::~ResultsPopup() {
    // init can fail before it creates the manager, so there may be nothing to release.
    if (_presentation) _presentation->release();
}

bool ResultsPopup::init(const Actions& actions) {
    eng::Sprite* back = eng::Sprite::createWithSpriteFrameName("popup_game_over");
    if (!back) return false;
    back->setScale(kel::scaleToHeight(back, 0.7f * static_cast<float>(SCREEN_HEIGHT)));
    // The base popup has to exist before anything below runs, since rows, buttons and header take
    // their measures from its content size.
    if (!Popup::init(back, ID, true)) return false;
    // With a card 0.7 of the screen high, this centre puts its lower edge at 0.53 - 0.35 = 0.18 of
    // the screen height, which leaves room for the buttons hanging below it.
    setPosition(static_cast<float>(SCREEN_WIDTH / 2), static_cast<float>(SCREEN_HEIGHT) * 0.53f);
    // Retained here and released in the destructor. Actions on this manager stand still until
    // stepPresentation is called.
    _presentation = eng::ActionManager::create();
    _presentation->retain();

    const float w = getContentSize().width, h = getContentSize().height;
    FastLabel* header = MenuUi::label(MenuUi::text("result_score"), FastLabel::MEDIUM, FastLabel::THICK, 0.07f * w);
    header->setKerning(1.1f);
    // With a transparent fill the header shows as its thick outline.
    header->setTextColor(CLEAR);
    header->setName("header");
    header->setPositionY(0.4f * h);
    // Over the fireflies that settle about it.
    addChild(header, 1);
    _buildRows();
    _buildButtons(actions);
    relocateButtons();
    return true;
}

void ResultsPopup::_buildRows() {
    const float w = getContentSize().width, h = getContentSize().height;
    // Coordinates start at the middle of the card. Row 0 lies at 0.26 of the height and each
    // further row 0.1 lower, so row 5 is at -0.24, above the total at -0.36. present finds the
    // three labels of a row again by the names given here, so prefixes and row keys must match on
    // both sides.
    for (std::size_t i = 0; i < ROWS.size(); ++i) {
        const std::string row = ROWS[i];
        const float y = (0.26f - 0.1f * static_cast<float>(i)) * h;
        FastLabel* label = MenuUi::label(MenuUi::text("result_" + row), FastLabel::LOW, FastLabel::NONE, 0.038f * w);
        label->setTextColor(INK);
        label->setName("label_" + row);
        label->setVisible(false);
        label->setAnchorPoint({0, 0.5f});
        label->setPosition(-0.42f * w, y);
        addChild(label);
        FastLabel* value = MenuUi::label("", FastLabel::LOW, FastLabel::NONE, 0.038f * w);
        value->setTextColor(INK);
        value->setAlignment(FastLabel::RIGHT);
        value->setName("value_" + row);
        value->setVisible(false);
        // Anchored at its right end, so a longer number grows to the left and the column stays
        // aligned.
        value->setAnchorPoint({1, 0.5f});
        value->setPosition(0.41f * w, y);
        addChild(value);
        FastLabel* multiplier =
            MenuUi::label(kel::intToString(GameLogic::getScoreMultiplier(row)) + MenuUi::text("multiply_sign"),
                          FastLabel::LOW, FastLabel::THICK, 0.045f * w);
        multiplier->setTextColor(CLEAR);
        multiplier->setOutlineColor(FAINT_INK);
        multiplier->setName("multiplier_" + row);
        multiplier->setVisible(false);
        multiplier->setAnchorPoint({1, 0.45f});
        // The x is left open: it depends on the width of the value, which _animateResultLabel
        // measures once the number is known.
        multiplier->setPositionY(y);
        addChild(multiplier);
    }
    FastLabel* total = MenuUi::label(MenuUi::text("result_total_score"), FastLabel::LOW, FastLabel::NONE, 0.058f * w);
    total->setTextColor(INK);
    total->setName("result");
    total->setVisible(false);
    total->setAnchorPoint({0, 0.5f});
    total->setPosition(-0.42f * w, -0.36f * h);
    addChild(total);
    // present overwrites this text with the score before the label becomes visible.
    FastLabel* value = MenuUi::label("5000", FastLabel::LOW, FastLabel::NONE, 0.058f * w);
    value->setTextColor(INK);
    value->setName("result_value");
    value->setVisible(false);
    value->setAnchorPoint({1, 0.5f});
    value->setPosition(-total->getPositionX(), total->getPositionY());
    addChild(value);
    FastLabel* equals = MenuUi::label("=", FastLabel::LOW, FastLabel::THICK, 0.045f * w);
    equals->setTextColor(CLEAR);
    equals->setOutlineColor(FAINT_INK);
    equals->setName("result_equals");
    equals->setVisible(false);
    equals->setAnchorPoint({1, 0.45f});
    equals->setPositionY(value->getPositionY());
    addChild(equals);
}

kel::Button* ResultsPopup::_buildButton(const std::string& name, const std::string& automationName,
                                        const std::function<void()>& action) {
    const float w = getContentSize().width;
    // Sprite, text and badge share one content node, so the wobble bound to it below moves them
    // together.
    kel::TweenNode* content = kel::TweenNode::create();
    content->setCascadeOpacityEnabled(true);
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("button");
    sprite->setScale(kel::scaleToWidth(sprite, 0.4f * w));
    content->addChild(sprite);
    const eng::Size size = kel::scaledSize(sprite);
    content->setContentSize(size);
    FastLabel* label = MenuUi::label(MenuUi::text("menu_" + name), FastLabel::LOW, FastLabel::NONE, 0.035f * w);
    label->setPositionY(0.008f * w);
    content->addChild(label);
    if (name == "highscores") {
        eng::Sprite* badge = eng::Sprite::createWithSpriteFrameName("button_google_play_games");
        badge->setScale(kel::scaleToWidth(badge, 0.32f * size.width));
        badge->setPosition(-0.44f * size.width, 0.34f * size.height);
        content->addChild(badge);
        // The text moves right of the badge as far as the button allows.
        const float textWidth = label->getContentSize().width * label->getScaleX();
        const float clear = -0.28f * size.width + 0.5f * textWidth;
        // The upper limit keeps the right end of the text within 0.45 of the width: a text of 80
        // on a button 100 wide would want 12 but stops at 5. The inner max keeps that limit from
        // falling below 0, since std::clamp is undefined when its bounds are reversed.
        label->setPositionX(std::clamp(clear, 0.0f, std::max(0.0f, 0.45f * size.width - 0.5f * textWidth)));
    }
    Util::bindWobbleAnimation(content, 2, 0.975f);
    kel::Button::PressBehaviour behaviour;
    behaviour.type = kel::Button::PressBehaviour::SCALE;
    behaviour.duration = 0.1f;
    behaviour.scale = 0.975f;
    kel::Button* button = kel::Button::create(
        [this, action] {
            // The caller's handler runs first, then the jingle and the highscore sound fade out,
            // whichever button was pressed.
            if (action) action();
            _fadeOutSounds();
        },
        content, behaviour, 1);
    button->setCascadeOpacityEnabled(true);
    button->setName("button_" + name);
    button->setAutomationName(automationName);
    addChild(button);
    return button;
}

void ResultsPopup::_buildButtons(const Actions& actions) {
    // The handlers are copied into the lambdas, because the clicks come long after the reference
    // to actions has ended.
    _restart = _buildButton("restart", "results.restart", [restart = actions.restart] {
        if (restart) restart();
        SoundEngine::play("button_normal");
    });
    _backToShop = _buildButton("back_to_shop", "results.shop", [backToShop = actions.backToShop] {
        if (backToShop) backToShop();
        SoundEngine::play("button_back");
    });
    _highscores = _buildButton("highscores", "results.highscores", actions.highscores);
    const eng::Size size = _backToShop->getContentSize();
    _upgradeMarker = InfoMarker::create();
    _upgradeMarker->setName("upgrade_marker");
    _upgradeMarker->setScale(1.1f);
    // The marker is a child of the shop button, so it moves along when relocateButtons shifts the
    // row.
    _upgradeMarker->setPosition(0.35f * size.width, -0.15f * size.height);
    _backToShop->addChild(_upgradeMarker, 1);
}

void ResultsPopup::relocateButtons() {
    const float w = getContentSize().width, h = getContentSize().height;
    // The factor is the index that falls on the middle of the card. With three buttons they stand
    // at -0.45, 0 and 0.45 card widths; without the highscores button the other two stand at
    // -0.225 and 0.225. The hidden one is placed too, further right.
    const float k = _highscores->isVisible() ? 1.0f : 0.5f;
    kel::Button* const buttons[] = {_restart, _backToShop, _highscores};
    for (int i = 0; i < 3; ++i) {
        kel::Button* button = buttons[i];
        button->setPosition((static_cast<float>(i) - k) * 0.45f * w,
                            -0.5f * h - button->getContentSize().height * 0.65f);
    }
}

// This leaves the positions as they are; relocateButtons has to follow to centre the buttons that
// remain.
void ResultsPopup::setHighscoresButtonVisible(bool visible) { _highscores->setVisible(visible); }

// These short names differ from the automation names: "back_to_shop" here is "results.shop" there.
// Any other name gives null.
kel::Button* ResultsPopup::getButton(const std::string& name) const {
    if (name == "restart") return _restart;
    if (name == "back_to_shop") return _backToShop;
    if (name == "highscores") return _highscores;
    return nullptr;
}

// --- The clock -----------------------------------------------------------------------------------------

void ResultsPopup::_onPresentationClock(eng::Node* node) { node->setActionManager(_presentation); }

// While the card fades in its opacity is below 255, so this turns true only once the fade is
// complete.
bool ResultsPopup::isOpaque() const { return isVisible() && getOpacity() == 255; }

void ResultsPopup::requestFastForward() {
    // A request made while the card is hidden or still fading is dropped, not remembered for
    // later.
    if (isOpaque()) _fastForward = true;
}

void ResultsPopup::stepPresentation(float dt) {
    // Fast forward cuts the jingle short with a half-second fade. Forgetting its id keeps
    // _fadeOutSounds from fading it a second time.
    if (_fastForward && SoundEngine::isRunning(_jingle)) {
        SoundEngine::fadeVolumeTo(_jingle, 0, 0.5f, true);
        _jingle = -1;
    }
    // The larger step speeds up only what sits on this manager. Wobbling, flapping, wandering and
    // the turning of the ring follow the engine's clocks and keep their pace.
    _presentation->update(_fastForward ? dt * FAST_FORWARD : dt);
}

void ResultsPopup::_fadeOutSounds() {
    // An id of -1 stands for no sound. Going through pointers lets the loop reset the members
    // themselves, so a second call does nothing.
    for (int* id : {&_jingle, &_highscoreSound}) {
        if (*id != -1) SoundEngine::fadeVolumeTo(*id, 0, 0.5f, true);
        *id = -1;
    }
}

// --- Presenting --------------------------------------------------------------------------------------------

void ResultsPopup::present(const Run& run) {
    // The time at which the rest of the show may begin. Each tag adds 1 s and having any tag adds
    // another 0.5 s: no tag gives 0, one gives 1.5 and both give 2.5, so with both the header is
    // revealed after 2.9 s.
    _bonusTime = 0;
    bool anyTag = false;
    if (run.berryBoostBonus != 0) {
        _showBonusTag("result_berry_boost", run.berryBoostBonus, -15, {0.6f, 0.325f});
        anyTag = true;
    }
    if (run.questsCompleted) {
        _showBonusTag("result_completed_quests", run.questReward, 10, {-0.62f, 0.26f});
        anyTag = true;
    }
    if (anyTag) _bonusTime += 0.5f;
    // Read after the tags have moved it on; the decorations and the ring read the member
    // themselves later.
    const float t = _bonusTime;

    // The header after the tags; the buttons right away.
    auto* header = static_cast<FastLabel*>(getChildByName("header"));
    _onPresentationClock(header);
    Hud::reveal(header, t + 0.4f);
    const float buttonDelays[] = {0.15f, 0.3f, 0.45f};
    kel::Button* buttons[] = {_restart, _backToShop, _highscores};
    for (int i = 0; i < 3; ++i) {
        _onPresentationClock(buttons[i]);
        Hud::reveal(buttons[i], buttonDelays[i]);
    }

    // The rows, then the total.
    const std::string values[] = {kel::intToString(static_cast<int>(std::round(run.distance))) + "m",
                                  kel::intToString(run.berries),
                                  kel::intToString(static_cast<int>(std::round(run.highestJump))) + "m",
                                  kel::intToString(static_cast<int>(std::round(run.farthestJump))) + "m",
                                  kel::intToString(run.obstacles),
                                  kel::intToString(run.fireflies)};
    for (std::size_t i = 0; i < ROWS.size(); ++i) {
        const std::string row = ROWS[i];
        auto* value = static_cast<FastLabel*>(getChildByName("value_" + row));
        // The text must be set before the call below, which reads the number to count to from the
        // label.
        value->setText(values[i]);
        _animateResultLabel(t, ROW_DELAYS[i], static_cast<FastLabel*>(getChildByName("label_" + row)), value,
                            static_cast<FastLabel*>(getChildByName("multiplier_" + row)));
    }
    auto* total = static_cast<FastLabel*>(getChildByName("result_value"));
    total->setText(kel::intToString(run.score));
    // The total takes the same path as the rows, with the equals sign in the multiplier's place.
    // Its callback sets _counted when the count has reached the score.
    _animateResultLabel(t, TOTAL_DELAY, static_cast<FastLabel*>(getChildByName("result")), total,
                        static_cast<FastLabel*>(getChildByName("result_equals")), [this] { _counted = true; });

    _decorateWithBerries(run.berries);
    _decorateWithAnimals(run.obstacles);
    _decorateWithFireflies(run.fireflies);
    if (run.newHighscore) _buildHighscoreRing();

    // The shop button's marker when an upgrade is affordable.
    _upgradeMarker->hide(false);
    if (run.upgradePurchasable) {
        _onPresentationClock(_upgradeMarker);
        InfoMarker* marker = _upgradeMarker;
        // The delay counts from the start of the presentation and not from the end of the tags, so
        // the marker appears shortly after the shop button, whose reveal is set to 0.3 s.
        marker->runAction(eng::Sequence::create(eng::DelayTime::create(0.65f),
                                                eng::CallFunc::create([marker] { marker->show(true); })));
    }

    // The show is fully queued before the card fades in, and fast forward is refused until this
    // fade has finished.
    show(0.5f);
    _jingle = SoundEngine::play("game_over_popup");
}

void ResultsPopup::_showBonusTag(const std::string& textKey, int amount, float rotation, eng::Vec2 corner) {
    const float w = getContentSize().width, h = getContentSize().height;
    // The tag starts in the middle of the card, enlarged to 1.25, and later flies to its corner
    // given in card widths and heights. Its parts fade in on it one by one.
    eng::Node* tag = eng::Node::create();
    tag->setCascadeOpacityEnabled(true);
    tag->setRotation(rotation);
    tag->setScale(1.25f);
    addChild(tag);
    _onPresentationClock(tag);

    eng::Sprite* shadow = eng::Sprite::createWithSpriteFrameName("popup_game_over_top_shadow");
    shadow->setScale(kel::scaleToWidth(shadow, 0.5f * w));
    FastLabel* label = MenuUi::label(MenuUi::text(textKey), FastLabel::MEDIUM, FastLabel::THIN, 0.05f * w);
    label->setOutlineColor(TAG_OUTLINE);
    label->setPositionY(0.04f * w);
    FastLabel* plus = MenuUi::label("+" + kel::intToString(amount), FastLabel::MEDIUM, FastLabel::THIN, 0.05f * w);
    plus->setOutlineColor(TAG_OUTLINE);
    plus->setAnchorPoint({1, 0.5f});
    plus->setPositionY(-0.04f * w);
    // Two nested nodes keep the motions apart: the outer one takes the entrance on the
    // presentation clock, the inner one the endless wobble on the engine's clock. On a single node
    // both would work on the same properties.
    eng::Node* berry = eng::Node::create();
    berry->setCascadeOpacityEnabled(true);
    berry->setPosition(0.05f * w, 0);
    kel::TweenNode* wobble = kel::TweenNode::create();
    wobble->setCascadeOpacityEnabled(true);
    Util::bindWobbleAnimation(wobble, 2, 0.9f);
    eng::Sprite* icon = eng::Sprite::createWithSpriteFrameName("icon_berry");
    icon->setScale(kel::scaleToWidth(icon, 0.08f * w));
    icon->setRotation(10);
    icon->setAnchorPoint({0.5f, 1});
    wobble->addChild(icon);
    berry->addChild(wobble);

    const float t = _bonusTime;
    // The order sets both drawing and arrival: the shadow comes first and lies beneath. The parts
    // start 0.5, 0.65, 0.8 and 0.95 s after the tag's time, each dropping from twice its size to
    // its own.
    eng::Node* parts[] = {shadow, label, plus, berry};
    for (int j = 0; j < 4; ++j) {
        eng::Node* part = parts[j];
        tag->addChild(part);
        _onPresentationClock(part);
        // Taken before the doubling, since the entrance has to end at the part's own scale.
        const float scale = part->getScale();
        part->setScale(scale * 2);
        part->setOpacity(0);
        part->runAction(
            eng::Sequence::create(eng::DelayTime::create(t + 0.5f + 0.15f * static_cast<float>(j)),
                                  eng::Spawn::create(eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, scale)),
                                                     eng::FadeTo::create(0.5f, 255))));
    }

    eng::BezierConfig path;
    path.endPosition = {corner.x * w, corner.y * h};
    // Both control points lie at three quarters of the way across but half of the way up, so the
    // tag drifts sideways first and rises towards the end.
    path.controlPoint1 = path.controlPoint2 = {0.75f * corner.x * w, 0.5f * corner.y * h};
    // Turning and flying end together: the turn to the opposite angle takes 1.9 s, and the flight
    // waits 0.65 s and then takes 1.25 s. Counted from the tag's time, it leaves the middle at
    // 1.15 s and arrives at 2.4 s.
    tag->runAction(eng::Sequence::create(
        eng::DelayTime::create(t + 0.5f),
        eng::Spawn::create(
            eng::EaseSineInOut::create(eng::RotateTo::create(1.9f, -rotation)),
            eng::Sequence::create(eng::DelayTime::create(0.65f),
                                  eng::Spawn::create(eng::EaseQuinticInOut::create(eng::BezierTo::create(1.25f, path)),
                                                     eng::EaseSineInOut::create(eng::ScaleTo::create(1.25f, 1)))))));
    // The next tag's first part therefore starts at 1.5 s on this tag's scale, after this one has
    // left the middle at 1.15 s.
    _bonusTime += 1;
}

// Queues one row as a single sequence on its label: wait, start the typing sound, type the text,
// fade the sound, start the count on the value, and finally run done if there is one. The value
// gets its own pop-in action when the sequence reaches it. start is the time after the tags and
// delay the row's own offset.
void ResultsPopup::_animateResultLabel(float start, float delay, FastLabel* label, FastLabel* value,
                                       FastLabel* multiplier, const std::function<void()>& done) {
    const float w = getContentSize().width;
    _onPresentationClock(label);
    _onPresentationClock(value);
    // Copied before the label is emptied; the typing steps rebuild the text from this copy.
    const std::string typed = label->getText();
    label->setText("");
    label->setVisible(true);

    // The sound's id is not known until the first callback runs, so both callbacks share it
    // through this pointer.
    auto sound = std::make_shared<int>(-1);
    std::vector<eng::FiniteTimeAction*> steps;
    steps.push_back(eng::DelayTime::create(start + delay));
    steps.push_back(eng::CallFunc::create([sound] {
        *sound = SoundEngine::play("game_over_popup_counter_" + kel::intToString(_counterSoundIndex));
        _counterSoundIndex = (_counterSoundIndex + 1) % 4;
    }));
    // One step per byte, 0.02 s each. Inside a multi-byte letter prefixOf returns the text so far,
    // so a two-byte letter appears after an extra 0.02 s and no broken character is shown.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        steps.push_back(eng::CallFunc::create([label, typed, i] { label->setText(prefixOf(typed, i + 1)); }));
        steps.push_back(eng::DelayTime::create(0.02f));
    }
    steps.push_back(eng::CallFunc::create([sound] {
        if (*sound != -1) SoundEngine::fadeVolumeTo(*sound, 0, 0.4f, true);
        *sound = -1;
    }));

    // The count: from 0 to the value's number, with " m" for metres. The
    // value holds its counted text from the start, so that the multiplier
    // keeps its gap to the widest text the count shows.
    const std::string shown = value->getText();
    const std::string unit = shown.find('m') != std::string::npos ? " m" : "";
    const int number = Util::extractNumberFromString(shown);
    value->setText(kel::intToString(number) + unit);
    const float scale = value->getScale();
    // The label is reset to 0 before it becomes visible, so the final number does not flash up.
    // The counter is a node of its own and needs the presentation clock before it runs. The pop
    // takes 0.15 s up to 115% and 0.35 s back, together the 0.5 s of the count.
    steps.push_back(eng::CallFunc::create([this, value, scale, number, unit] {
        value->setText("0" + unit);
        value->setVisible(true);
        LabelDigitAnimator* counter = LabelDigitAnimator::create(value, COUNTER_TAG);
        _onPresentationClock(counter);
        addChild(counter);
        counter->run(0, number, unit, 0.5f);
        value->setOpacity(0);
        value->setScale(scale * 0.5f);
        value->runAction(eng::Spawn::create(
            eng::FadeTo::create(0.25f, 255),
            eng::Sequence::create(eng::EaseSineOut::create(eng::ScaleTo::create(0.15f, 1.15f * scale)),
                                  eng::EaseSineInOut::create(eng::ScaleTo::create(0.35f, scale)))));
    }));
    if (done) {
        // The same 0.5 s as the count, so done runs as it ends.
        steps.push_back(eng::DelayTime::create(0.5f));
        steps.push_back(eng::CallFunc::create(done));
    }
    label->runAction(eng::Sequence::create(steps));

    if (!multiplier) return;
    _onPresentationClock(multiplier);
    // Right-anchored, the multiplier ends 0.02 card widths before the left end of the value. This
    // has to be measured now, while the label holds the full number; when the count starts it
    // shows a mere 0.
    multiplier->setPositionX(value->getPositionX() - value->getScale() * value->getContentSize().width - 0.02f * w);
    // Only a fifth of the row's delay counts here, so the multipliers follow each other faster
    // than the rows: delays of 0 and 1 s give reveals at 4.5 and 4.7 s after start.
    Hud::reveal(multiplier, start + 4.5f + 0.2f * delay, 0.4f);
}

// --- Decorations ---------------------------------------------------------------------------------------------

void ResultsPopup::_decorateWithBerries(int berries) {
    const float w = getContentSize().width, h = getContentSize().height;
    // Places in order of arrival, spread so that a few berries do not bunch up: two berries stand
    // at -0.125 and 0.175 card widths. A count of 0 adds none, and more than five add no further
    // ones.
    static const float X[] = {-0.125f, 0.175f, -0.325f, 0.325f, 0.025f};
    for (int i = 0; i < std::min(berries, 5); ++i) {
        kel::TweenNode* node = kel::TweenNode::create();
        node->setName("decoration_berry_" + kel::intToString(i));
        node->setCascadeOpacityEnabled(true);
        node->setPosition(X[i] * w, -0.38f * h);
        eng::Sprite* icon = eng::Sprite::createWithSpriteFrameName("icon_berry");
        icon->setScale(kel::scaleToWidth(icon, eng::randomReal(0.08f, 0.1f) * w));
        // An anchor above the picture lets the berry hang a fifth of its height below the node's
        // origin, which is the point it grows from on arrival.
        icon->setAnchorPoint({0.5f, 1.2f});
        icon->setFlippedX(i % 2 == 0);
        node->addChild(icon);
        addChild(node);
        _onPresentationClock(node);
        // Once there it wobbles on the engine's clock, at normal speed.
        arrive(node, _bonusTime + 1.35f + 0.15f * static_cast<float>(i), 0.25f, [node] {
            node->setActionManager(eng::Application::getInstance().getActionManager());
            Util::bindWobbleAnimation(node, 2, 0.9f);
        });
    }
}

void ResultsPopup::_decorateWithAnimals(int obstacles) {
    const float w = getContentSize().width, h = getContentSize().height;
    // The four tables share one index, and _animalPopsOut uses the same order for its names and
    // leaf targets, so they have to change together. Two obstacles give the boar and the bear.
    static const char* const ANIMALS[] = {"boar", "bear", "wolf"};
    static const eng::Vec2 PLACES[] = {{-0.45f, -0.05f}, {0.04f, 0.455f}, {0.43f, -0.14f}};
    static const eng::Vec2 ANCHORS[] = {{1, 0.5f}, {0.5f, 0}, {0, 0.5f}};
    static const eng::Vec2 HIDING[] = {{1, 0}, {0, -1}, {-1, 0}}; // in the animal's own sizes
    for (int i = 0; i < std::min(obstacles, 3); ++i) {
        const std::string animal = ANIMALS[i];
        eng::Node* node = eng::Node::create();
        node->setName("decoration_" + animal);
        node->setCascadeOpacityEnabled(true);
        node->setPosition(PLACES[i].x * w, PLACES[i].y * h);
        eng::Sprite* bush = eng::Sprite::createWithSpriteFrameName("popup_game_over_" + animal + "_bush");
        bush->setScale(getBackScale());
        bush->setAnchorPoint(ANCHORS[i]);
        bush->setName("bush");
        node->addChild(bush);
        // A plain node has no size of its own; _animalPopsOut reads this one to scatter the leaves
        // over the bush.
        node->setContentSize(kel::scaledSize(bush));
        eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("popup_game_over_" + animal);
        sprite->setScale(getBackScale());
        sprite->setAnchorPoint(ANCHORS[i]);
        sprite->setName("animal");
        const eng::Size size = kel::scaledSize(sprite);
        // The animal starts one full width or height towards the middle of the card. Since its
        // node is drawn behind the card at z-order -1, it is hidden there: the boar is shifted
        // right, the bear down and the wolf left.
        sprite->setPosition(HIDING[i].x * size.width, HIDING[i].y * size.height);
        node->addChild(sprite);
        addChild(node, -1);
        _onPresentationClock(node);
        // The clock is set per node and not inherited, so the animal needs it as well as its
        // parent.
        _onPresentationClock(sprite);
        arrive(node, _bonusTime + 3.0f + 0.2f * static_cast<float>(i), 0.35f,
               [this, node, i] { _animalPopsOut(node, i); });
    }
}

void ResultsPopup::_animalPopsOut(eng::Node* node, int index) {
    static const char* const ANIMALS[] = {"boar", "bear", "wolf"};
    const float sw = static_cast<float>(SCREEN_WIDTH);
    eng::Node* animal = node->getChildByName("animal");
    eng::Node* bush = node->getChildByName("bush");
    // Moving by -0.9 of the hiding offset covers nine tenths of the way quickly, and the rest
    // follows slowly: a boar hidden at x = 100 springs to 10 in 0.35 s and slides to 0 in one more
    // second.
    animal->runAction(
        eng::Sequence::create(eng::EaseBackOut::create(eng::MoveBy::create(0.35f, animal->getPosition() * -0.9f)),
                              eng::EaseSineOut::create(eng::MoveTo::create(1.0f, {0, 0}))));

    // Leaves fly from the bush to the bottom of the screen.
    const bool middle = index == 1;
    // Landing ranges in screen widths, one per animal, for the boar at the left, the bear in the
    // middle and the wolf at the right. Values outside 0 to 1 let leaves leave the screen
    // sideways.
    static const float TARGET_X[][2] = {{-0.1f, 0.2f}, {0.3f, 0.7f}, {0.8f, 1.1f}};
    const eng::Size box = node->getContentSize();
    for (int j = 0; j < 6; ++j) {
        eng::Sprite* leaf = eng::Sprite::createWithSpriteFrameName("popup_game_over_leaf");
        leaf->setScale(eng::randomReal(0.4f, 1.0f) * animal->getScale());
        leaf->setRotation(static_cast<float>(eng::randomInt(1, 360)));
        eng::Vec2 p = bush->getPosition();
        // The bear's bush lies along the card's top, so its leaves start spread sideways; those at
        // the sides start spread up and down.
        if (middle) p.x += eng::randomReal(-0.2f, 0.2f) * box.width;
        else p.y += eng::randomReal(-0.2f, 0.2f) * box.height;
        leaf->setPosition(p);
        node->addChild(leaf, -1);
        _onPresentationClock(leaf);
        // The six leaves take from 0.5 to 2 s, so they start together but land one after another.
        const float t = 0.5f + 0.3f * static_cast<float>(j);
        const float x = eng::randomReal(TARGET_X[index][0], TARGET_X[index][1]) * sw;
        // The target is a point on the screen's bottom edge. It is converted into the node's space
        // because the leaf is moved there, which already includes the card's place and scale.
        const eng::Vec2 end = node->convertToNodeSpace({x, 0});
        eng::BezierConfig path;
        path.endPosition = end;
        // Both control points lie above the landing point, so the leaf first flies outwards and
        // then falls; the bear's leaves are also thrown up by 0.4 of the bush's height.
        path.controlPoint1 = path.controlPoint2 = {end.x, p.y + (middle ? 0.4f * box.height : 0.0f)};
        leaf->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::BezierTo::create(t, path), eng::FadeTo::create(t, 0),
                               eng::RotateBy::create(t, static_cast<float>(eng::randomInt(-20, 20)))),
            eng::RemoveSelf::create()));
        // The leaf emerges behind the bush and after 30% of its flight passes in front of it. The
        // removal comes at the end of the full flight, so the leaf still exists at this point.
        leaf->runAction(eng::Sequence::create(eng::DelayTime::create(0.3f * t),
                                              eng::CallFunc::create([node, leaf] { node->reorderChild(leaf, 1); })));
    }
    SoundEngine::play("game_over_popup_" + std::string(ANIMALS[index]));
}

void ResultsPopup::_decorateWithFireflies(int fireflies) {
    const float w = getContentSize().width, h = getContentSize().height;
    static const eng::Vec2 PLACES[] = {{-0.15f, 0.42f}, {0.35f, 0.5f}, {-0.35f, 0.46f}, {0.15f, 0.38f}};
    // Without a cached animation the fireflies appear as still pictures.
    auto* animation = Cache::get<eng::Animation>("animation_firefly");
    for (int i = 0; i < std::min(fireflies, 4); ++i) {
        eng::Node* node = eng::Node::create();
        node->setName("decoration_firefly_" + kel::intToString(i));
        node->setCascadeOpacityEnabled(true);
        node->setPosition(PLACES[i].x * w, PLACES[i].y * h);
        // The sprite is left off the presentation clock on purpose of the animation below; its
        // node alone carries the timed arrival.
        eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("firefly_f0");
        sprite->setScale(kel::scaleToHeight(sprite, eng::randomReal(0.2f, 0.36f) * w));
        sprite->setFlippedX(eng::randomInt(0, 1) == 1);
        // The flapping and the wandering keep normal speed.
        if (animation) sprite->runAction(eng::RepeatForever::create(eng::Animate::create(animation)));
        node->addChild(sprite);
        addChild(node);
        _onPresentationClock(node);
        arrive(node, _bonusTime + 3.75f + 0.15f * static_cast<float>(i), 0.25f, [this, sprite] { _wander(sprite); });
    }
}

void ResultsPopup::_wander(eng::Node* sprite) {
    const float w = getContentSize().width;
    // The end offset is left at its default of zero, so the relative path is a loop that brings
    // the firefly back to where it started, and it cannot drift away over time.
    eng::BezierConfig path;
    path.controlPoint1 = {eng::randomReal(-0.15f, 0.15f) * w, eng::randomReal(-0.15f, 0.15f) * w};
    path.controlPoint2 = {eng::randomReal(-0.15f, 0.15f) * w, eng::randomReal(-0.15f, 0.15f) * w};
    // The next loop is started from a callback after 4 s, not from within this call, so the
    // repetition does not deepen the stack. Each round draws new control points.
    sprite->runAction(eng::Sequence::create(eng::EaseSineInOut::create(eng::BezierBy::create(4, path)),
                                            eng::CallFunc::create([this, sprite] { _wander(sprite); })));
}

// --- The highscore ring ------------------------------------------------------------------------------------------

void ResultsPopup::_buildHighscoreRing() {
    const float w = getContentSize().width;
    const float t = _bonusTime;
    _ringFront = eng::Node::create();
    _ringBack = eng::Node::create();
    // Two halves enclose the card: the front one is drawn over it at z-order 1, the back one
    // behind it at -1. Letters change between them as they go round. Both start transparent and
    // fade in together 5.5 s after the tags.
    for (eng::Node* side : {_ringFront, _ringBack}) {
        side->setCascadeOpacityEnabled(true);
        side->setRotation(-10);
        side->setOpacity(0);
        addChild(side, side == _ringFront ? 1 : -1);
        _onPresentationClock(side);
    }
    _ringFront->runAction(eng::Sequence::create(eng::DelayTime::create(t + 5.5f), eng::CallFunc::create([this] {
                                                    _highscoreSound = SoundEngine::play("game_over_popup_highscore");
                                                }),
                                                eng::FadeTo::create(1, 255)));
    _ringBack->runAction(eng::Sequence::create(eng::DelayTime::create(t + 5.5f), eng::FadeTo::create(1, 255)));

    // The ring turns slowly at the front and fast at the back, and tilts
    // anew each time it passes behind the card.
    _ring = eng::Node::create();
    addChild(_ring);
    eng::Node* ring = _ring;
    eng::Node* front = _ringFront;
    eng::Node* back = _ringBack;
    ring->schedule(
        [ring, front, back](float dt) {
            // The ring waits until its fade has begun, so the text starts its first round from the
            // front.
            if (front->getOpacity() == 0) return;
            const float b = ring->getRotation();
            // The angle decreases at 400 degrees per second times a factor of 0.1 at 0 degrees,
            // the front, and 1.1 at 180, the back: 40 and 440 degrees per second. The modulo keeps
            // it from 0 up to 360.
            const float c = positiveModulo(b + 360 - (1.1f - std::fabs(b - 180) / 180) * 400 * dt, 360);
            // Passing 180 downwards happens once per round, when the middle of the text is at the
            // back. Both halves get the same tilt, so that they still form one ring.
            if (b > 180 && c <= 180) {
                const float tilt = static_cast<float>(eng::randomInt(-15, 15));
                front->setRotation(tilt);
                back->setRotation(tilt);
            }
            ring->setRotation(c);
        },
        "rotate");

    // The ring's radius is 0.6 card widths sideways, more than the card's half width, so letters
    // turn around its edges in the open.
    const float rx = 0.6f * w, rz = 0.2f * w;
    const std::vector<std::string> letters = utf16Letters(MenuUi::text("result_new_highscore"));
    // Letters stand 6 degrees apart, roughly centred on 0: with 20 letters the offset starts at
    // -62, so the first letter stands at -56 and the last at 58.
    float offset = -(static_cast<float>(letters.size()) * 6.2f * 0.5f);
    for (const std::string& character : letters) {
        offset += 6;
        eng::Node* letter = eng::Node::create();
        FastLabel* label = MenuUi::label(character, FastLabel::MEDIUM, FastLabel::THIN, 0.09f * w);
        label->setTextColor(RING_GREEN);
        letter->addChild(label);
        front->addChild(letter);
        const float o = offset;
        letter->schedule(
            [ring, front, back, letter, o, rx, rz](float) {
                const float phi = ring->getRotation() + o;
                const float rad = phi * PI / 180;
                letter->setPosition(std::sin(rad) * rx, 0);
                letter->setPositionZ(std::cos(rad) * rz);
                // The letter's own y rotation holds its angle from the previous update, so it has
                // to be read before the new one is stored below.
                const float g = positiveModulo(letter->getRotation3D().y, 360);
                const float l = positiveModulo(phi, 360);
                // Angles fall, so going from 271 to 268 passes the side towards the back, and
                // going from 92 to 88 passes the other side towards the front. At both points the
                // letter is edge-on and beyond the card's edge, where the change of layer is least
                // visible.
                if (l <= 270 && g > 270) {
                    // The move happens inside the letter's own scheduled callback, which is why
                    // reparent must not clean the node up: that would end its updates.
                    if (letter->getParent() != back) reparent(letter, back);
                } else if (l <= 90 && g > 90) {
                    if (letter->getParent() != front) reparent(letter, front);
                }
                letter->setRotation3D({0, l, 0});
            },
            "updatePosition");
    }
    eng::Sprite* shadow = eng::Sprite::createWithSpriteFrameName("popup_game_over_top_shadow");
    const float sx = kel::scaleToWidth(shadow, 1.2f * w);
    // Half the height of an even scaling, which flattens the shadow.
    shadow->setScale(sx, sx * 0.5f);
    front->addChild(shadow);
    shadow->schedule(
        [ring, shadow, rx, rz](float) {
            const float rad = ring->getRotation() * PI / 180;
            // The shadow follows the middle of the text at 0.6 of the ring's radius, so it swings
            // at most 0.36 card widths to either side. It stays a child of the front half
            // throughout.
            shadow->setPosition(std::sin(rad) * 0.6f * rx, -0.2f * rz);
            shadow->setPositionZ(std::cos(rad) * rz);
        },
        "updatePositon");
}
