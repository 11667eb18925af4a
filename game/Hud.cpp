/*
 * Builds the in-run display over the game (portrait, health bar, firefly slots, berry counter,
 * pause button and a pin for a character above the screen) and keeps it in step with the run. The
 * constructor creates the nodes once under the passed layer and reads the tutorial flags there to
 * decide what starts visible. After that, update() polls the character and GameState, compares
 * fireflies, health and the pin's state with what was last shown, and starts an action only on a
 * change. The portrait's scale is shared by the health bar and the slots, so those parts match in
 * size.
 */
#include "game/Hud.h"

#include <algorithm>
#include <utility>

#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/ClippingRectangleNode.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/Character.h"
#include "game/GameLogic.h"
#include "game/RunHost.h"
#include "game/Tutorial.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "ui/FastLabel.h"

namespace {

float sw() { return static_cast<float>(SCREEN_WIDTH); }
float sh() { return static_cast<float>(SCREEN_HEIGHT); }
float unit() { return static_cast<float>(UI_UNIT); }

// The portrait's talking: f0 f1 f2 f1 f0 f1 f2 f1 f2 f1 f0 f1 f2 f1, 0.15 s each.
eng::Animation* createSpeakAnimation() {
    // 14 entries at 0.15 s make one pass of 2.1 s. A frame missing from the cache is skipped,
    // which shortens the pass rather than putting a null into the list.
    static const int FRAMES[] = {0, 1, 2, 1, 0, 1, 2, 1, 2, 1, 0, 1, 2, 1};
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    std::vector<eng::SpriteFrame*> frames;
    for (int f : FRAMES) {
        if (eng::SpriteFrame* frame = cache->getSpriteFrameByName("hud_character_f" + std::to_string(f))) {
            frames.push_back(frame);
        }
    }
    return eng::Animation::createWithSpriteFrames(frames, 0.15f, 1);
}

} // namespace

// The build order matters. The portrait comes first because its scale and size lay out the health
// bar and the firefly slots, and the berry counter comes before the pause button, which is placed
// relative to it. _topLeft sits at the upper left corner inside the margin, so its children use
// negative y to go down. The character must already exist in the run, since its health and
// fireflies are read here.
Hud::Hud(RunHost& run, eng::Node* layer, std::function<void()> onPause) : _run(run), _layer(layer) {
    _margin = sw() * 0.015f;
    _topLeft = eng::Node::create();
    _topLeft->setPosition(_margin, sh() - _margin);
    _layer->addChild(_topLeft);
    _buildPortrait();
    _buildHealthBar();
    _buildFireflySlots();
    _buildBerryCounter();
    _buildPauseButton(std::move(onPause));
    _buildCharacterPin();
}

Hud::~Hud() {
    // The nodes belong to the layer; only the kept animations are ours.
    for (auto& [name, animation] : _animations) animation->release();
}

// The width scaling stays on the sprite, while the content node around it gets the scaled size as
// its content size. Code that places the button, such as _buildPauseButton, therefore works with
// the size as drawn and not with that of the raw frame.
kel::Button* Hud::createButton(const std::string& frame, float width, const std::function<void()>& action) {
    kel::TweenNode* content = kel::TweenNode::create();
    content->setCascadeOpacityEnabled(true);
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName(frame);
    sprite->setScale(kel::scaleToWidth(sprite, width));
    content->addChild(sprite);
    content->setContentSize(kel::scaledSize(sprite));
    Util::bindWobbleAnimation(content, 2, 0.95f);
    kel::Button::PressBehaviour behaviour;
    behaviour.type = kel::Button::PressBehaviour::SCALE;
    behaviour.duration = 0.1f;
    behaviour.scale = 0.925f;
    return kel::Button::create(action, content, behaviour, 1);
}

// --- Building ----------------------------------------------------------------------------------------

void Hud::_buildPortrait() {
    _portrait = eng::Sprite::createWithSpriteFrameName("hud_character_f0");
    _portraitScale = kel::scaleToWidth(_portrait, unit() * 2.5f);
    _portrait->setScale(_portraitScale);
    _portrait->setAnchorPoint({0, 1});
    // The portrait hangs from the same corner as _topLeft but is a child of the layer with order
    // 2, so it draws over the health bar that reaches under it.
    _portrait->setPosition(_topLeft->getPosition());
    _portrait->setVisible(GameState::isTutorialCompleted(Tutorial::DIVE));
    _layer->addChild(_portrait, 2);

    eng::Animation* speak = createSpeakAnimation();
    // The map keeps the animation beyond this call, so it needs its own reference; the destructor
    // gives it back.
    speak->retain();
    _animations["speak"] = speak;
}

void Hud::_buildHealthBar() {
    const float p = _portraitScale;
    const bool visible =
        GameState::isTutorialCompleted(Tutorial::CRASHES) || GameState::isTutorialCompleted(Tutorial::OBSTACLES);
    const float portraitWidth = _portrait->getContentSize().width * p;

    _healthBack = eng::Sprite::createWithSpriteFrameName("hud_health_back");
    _healthBack->setTag(0);
    _healthBack->setScale(p);
    const eng::Size back = _healthBack->getContentSize();
    // The bar's centre lies 0.4 of its width right of the portrait, so its left tenth is tucked
    // under it. With a portrait 200 wide and a bar 300 wide the centre is at 320 and the left edge
    // at 170, 30 under the portrait.
    const eng::Vec2 at(portraitWidth + back.width * 0.4f * p, -back.height * 0.5f * p);
    _healthBack->setPosition(at);
    _healthBack->setVisible(visible);
    _topLeft->addChild(_healthBack);

    // The fill is cut off at its right end: the clipping rectangle's width
    // follows the scale holder, whose scale is the health fraction shown.
    _healthFill = eng::Sprite::createWithSpriteFrameName("hud_health");
    _healthFill->setTag(1);
    _healthFill->setScale(p);
    _healthFill->setVisible(visible);
    _healthSize = kel::scaledSize(_healthFill);
    // The region is centred on the clip node like the fill itself. Later only its width changes,
    // so the left edge stays put: for a fill 200 wide at half health it spans -100 to 0.
    const eng::Rect full(-_healthSize.width / 2, -_healthSize.height / 2, _healthSize.width, _healthSize.height);
    _healthClip = eng::ClippingRectangleNode::create(full);
    _healthClip->setPosition(at);
    _healthClip->addChild(_healthFill);
    _topLeft->addChild(_healthClip);

    _healthScaleHolder = eng::Node::create();
    _topLeft->addChild(_healthScaleHolder);
    // The remembered health and the holder's scale must start out matching, because
    // _updateHealth() does nothing while the health equals _shownHealth.
    _shownHealth = _run.getCharacter()->getHealth();
    const int max = GameLogic::getMaxHealth(false);
    _healthScaleHolder->setScale(max > 0 ? static_cast<float>(_shownHealth) / static_cast<float>(max) : 0.0f);

    // Every frame rather than only while the holder animates: the action's
    // last step lands after this frame's callbacks, and the bar must end on it.
    auto fit = [this](float) {
        eng::Rect region = _healthClip->getClippingRegion();
        region.size.width = _healthScaleHolder->getScale() * _healthSize.width;
        _healthClip->setClippingRegion(region);
    };
    // Sets the width at once, so the bar is right before the first scheduled call. The callback
    // captures this Hud and must not run after the Hud is gone.
    fit(0);
    _healthClip->schedule(fit, "updateSize");
}

void Hud::_buildFireflySlots() {
    const float p = _portraitScale;
    _fireflySlots = eng::Node::create();
    _fireflySlots->setTag(2);
    _fireflySlots->setCascadeOpacityEnabled(true);
    _fireflySlots->setVisible(GameState::isTutorialCompleted(Tutorial::FIREFLIES));
    _topLeft->addChild(_fireflySlots);
    _shownFireflies = _run.getCharacter()->getNumFireflies(true);
    const float portraitHeight = _portrait->getContentSize().height * p;
    const int slots = GameLogic::getMaxNumFireflies(false);
    for (int j = 0; j < slots; ++j) {
        eng::Sprite* back = eng::Sprite::createWithSpriteFrameName("hud_firefly_back");
        const eng::Size size = back->getContentSize();
        // Slots are 0.9 of their width apart and so overlap slightly: with a scaled width of 100
        // the centres are at 45, 135 and 225. The row lies just below the portrait.
        const eng::Vec2 at((static_cast<float>(j) + 0.5f) * 0.9f * size.width * p,
                           -portraitHeight - size.height * 0.7f * p);
        back->setScale(p);
        back->setPosition(at);
        _fireflySlots->addChild(back);
        eng::Sprite* firefly = eng::Sprite::createWithSpriteFrameName("hud_firefly");
        firefly->setScale(p);
        firefly->setPosition(at);
        // An empty slot keeps its firefly at full scale with zero opacity, so the first firefly
        // gained there only fades in; one that was lost before also grows back from scale 0.
        firefly->setOpacity(j < _shownFireflies ? 255 : 0);
        _fireflySlots->addChild(firefly);
        _fireflyViews.push_back(firefly);
    }
}

// The group's origin is the centre of the counter, with the background and the label placed around
// it. Its content size is set by hand because _buildPauseButton() needs the height to place the
// button below.
void Hud::_buildBerryCounter() {
    eng::Sprite* back = eng::Sprite::createWithSpriteFrameName("hud_num_berries");
    back->setScale(kel::scaleToWidth(back, unit() * 5));
    const eng::Size s = kel::scaledSize(back);
    _berryGroup = eng::Node::create();
    _berryGroup->setCascadeOpacityEnabled(true);
    _berryGroup->setContentSize(s);
    _berryGroup->setPosition(sw() - _margin - s.width * 0.5f, sh() - _margin - s.height * 0.5f);
    _berryGroup->setVisible(GameState::isTutorialCompleted(Tutorial::BERRIES));
    _berryGroup->addChild(back);
    _berryLabel = FastLabel::create(kel::intToString(GameState::getNumBerries()), "fonts/font.ttf", FastLabel::LOW,
                                    FastLabel::NONE);
    // Scales the label to a font height of 0.8 units: with a unit of 60 and a font size of 32 that
    // is 48 / 32 = 1.5. A font size of zero falls back to 1 instead of dividing by it.
    _berryLabel->setScale(_berryLabel->getFontSize() > 0 ? unit() * 0.8f / _berryLabel->getFontSize() : 1.0f);
    _berryLabel->setPosition(-0.05f * s.width, 0.06f * s.height);
    _berryGroup->addChild(_berryLabel);
    _layer->addChild(_berryGroup);
}

void Hud::_buildPauseButton(std::function<void()> onPause) {
    _pauseButton = createButton("button_pause", unit() * 3, onPause);
    _pauseButton->setAutomationName("hud.pause");
    const eng::Size button = _pauseButton->getContentSize();
    const eng::Size berries = _berryGroup->getContentSize();
    const float berryY = _berryGroup->getPositionY();
    // The place below the counter is worked out and stored even when the button starts higher up.
    // With the counter's centre at 900 and its height 100, and a button 180 high, it is 900 - 75 -
    // 63 = 762.
    _pauseButtonY = berryY - berries.height * 0.75f - button.height * 0.35f;
    // Until the berries tutorial the counter is hidden and the button takes
    // its place, as far down as it needs to stay on screen: it is taller than
    // the counter and keeps the margin as it does at the right edge.
    const float inPlace = std::min(berryY, sh() - _margin - button.height * 0.35f);
    const float y = GameState::isTutorialCompleted(Tutorial::BERRIES) ? _pauseButtonY : inPlace;
    _pauseButton->setPosition(sw() - _margin - button.width * 0.35f, y);
    _layer->addChild(_pauseButton, 1);
}

// Two nested nodes keep the movements apart: _updatePin() sets the outer node's x and scale, while
// the inner one sways by half a percent of the screen width either way. On a single node the two
// would overwrite each other's x. Both cascade opacity so that a fade of the outer node reaches
// the sprite.
void Hud::_buildCharacterPin() {
    _pin = eng::Node::create();
    _pin->setCascadeOpacityEnabled(true);
    _pin->setOpacity(0);
    _pin->setPositionY(sh());
    kel::TweenNode* sway = kel::TweenNode::create();
    sway->setCascadeOpacityEnabled(true);
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("character_pin");
    sprite->setScale(kel::scaleToWidth(sprite, sw() * 0.04f));
    // An anchor above the sprite's top makes it hang 0.35 of its height below the node, which sits
    // on the screen's top edge. Shrinking the pin then pulls it towards that edge.
    sprite->setAnchorPoint({0.5f, 1.35f});
    sway->addChild(sprite);
    Util::bindWobbleAnimation(sway, 1, 0.9f);
    sway->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::EaseSineInOut::create(eng::MoveTo::create(0.8f, {sw() * 0.005f, 0})),
                              eng::EaseSineInOut::create(eng::MoveTo::create(0.8f, {-sw() * 0.005f, 0})))));
    _pin->addChild(sway);
    _layer->addChild(_pin);
}

// --- Per frame -------------------------------------------------------------------------------------

void Hud::update() {
    _updatePin();
    _updateFireflies();
    _updateHealth();
    _berryLabel->setText(kel::intToString(GameState::getNumBerries()));
}

void Hud::_updatePin() {
    Character* character = _run.getCharacter();
    const eng::Node* layer = character->getParent();
    const eng::Vec2 c = layer ? layer->convertToWorldSpace(character->getPosition()) : character->getPosition();
    const float canvasWidth = static_cast<float>(_run.getCanvasWidth());
    // Both axes use the width ratio because the canvas is stretched evenly to the screen's width.
    // On a canvas 960 wide and a screen 1920 wide, the point (300, 700) becomes (600, 1400).
    const eng::Vec2 screen(sw() * c.x / canvasWidth, sw() * c.y / canvasWidth);
    _pin->setPositionX(screen.x);
    // Higher above the screen, smaller: down to a third.
    const float v = (screen.y - _pin->getPositionY() + sh() * 0.1f) / (sw() * 0.5f);
    // The pieces join without a jump at v = 0.33 and v = 1. On a 1920 by 1080 screen, a character
    // at y 1452 gives v = (372 + 108) / 960 = 0.5 and a scale of 0.83; from y 1932 on it stays at
    // 0.33.
    _pin->setScale(v <= 0.33f ? 1.0f : v < 1.0f ? 1.33f - v : 0.33f);
    if (screen.y > sh() + character->getContentSize().height * 0.5f) {
        // _pinShown lets a fade start only when the character crosses the threshold; without it
        // the fade would be started again on each update and hardly progress.
        if (!_pinShown) {
            kel::replaceAction(_pin, PIN_FADE_TAG, eng::FadeTo::create(0.25f, 255));
            _pinShown = true;
        }
    } else if (_pinShown) {
        kel::replaceAction(_pin, PIN_FADE_TAG, eng::FadeTo::create(0.25f, 0));
        _pinShown = false;
    }
}

void Hud::_updateFireflies() {
    const int n = _run.getCharacter()->getNumFireflies(true);
    if (n == _shownFireflies) return;
    const int slots = static_cast<int>(_fireflyViews.size());
    if (n < _shownFireflies) {
        // Empties the slots from the right: going from 3 to 1 clears indices 2 and 1. The bound to
        // the number of slots matters when the character has more fireflies than the display can
        // show.
        for (int i = std::min(_shownFireflies, slots) - 1; i >= n; --i) {
            kel::replaceAction(_fireflyViews[static_cast<std::size_t>(i)], SLOT_ACTION_TAG,
                               eng::Spawn::create(eng::FadeTo::create(0.2f, 0),
                                                  eng::EaseBackIn::create(eng::ScaleTo::create(0.2f, 0))));
        }
    } else {
        // Going from 1 to 3 fills indices 1 and 2, after a wait of 1.5 s. Fireflies beyond the
        // last slot are counted in _shownFireflies but have no view.
        for (int i = _shownFireflies; i < std::min(n, slots); ++i) {
            kel::replaceAction(_fireflyViews[static_cast<std::size_t>(i)], SLOT_ACTION_TAG,
                               eng::Sequence::create(eng::DelayTime::create(1.5f),
                                                     eng::Spawn::create(eng::FadeTo::create(0.2f, 255),
                                                                        eng::EaseBackOut::create(eng::ScaleTo::create(
                                                                            0.2f, _portraitScale)))));
        }
    }
    // Records the new count at once, although gained fireflies appear later, so the next update
    // does not start their wait again.
    _shownFireflies = n;
}

void Hud::_updateHealth() {
    const int h = _run.getCharacter()->getHealth();
    if (h == _shownHealth) return;
    const int max = GameLogic::getMaxHealth(false);
    const float fraction = max > 0 ? static_cast<float>(h) / static_cast<float>(max) : 0.0f;
    // Only the invisible holder is animated; the callback set up in _buildHealthBar() turns its
    // scale into the clipping width. ScaleTo starts from the current scale, so a second change
    // within the 0.25 s carries on from the width being shown.
    kel::replaceAction(_healthScaleHolder, HEALTH_ACTION_TAG,
                       eng::EaseCubicOut::create(eng::ScaleTo::create(0.25f, fraction)));
    _shownHealth = h;
}

// --- For the run and its tutorials ---------------------------------------------------------------------

eng::Vec2 Hud::getFireflyViewPosition(int index) const {
    // at() throws std::out_of_range for an index without a slot; a negative one becomes a huge
    // unsigned value and throws too.
    const eng::Sprite* view = _fireflyViews.at(static_cast<std::size_t>(index));
    return _fireflySlots->convertToWorldSpace(view->getPosition());
}

// The Hud keeps its reference to the returned animation and releases it when destroyed, so a
// caller that needs it longer must retain it. An unknown name gives null.
eng::Animation* Hud::getAnimation(const std::string& name) const {
    const auto it = _animations.find(name);
    return it == _animations.end() ? nullptr : it->second;
}

void Hud::reveal(eng::Node* node, float delay, float duration) {
    // The scale at the time of the call is the one the node ends on, so it must be at its final
    // size then: 0.8 drops to 0.4 and grows back to 0.8. A second call during the growth would
    // take the intermediate scale as the target.
    const float scale = node->getScale();
    node->setVisible(true);
    node->setOpacity(0);
    node->setScale(scale * 0.5f);
    node->runAction(
        eng::Sequence::create(eng::DelayTime::create(delay),
                              eng::Spawn::create(eng::FadeTo::create(duration, 255),
                                                 eng::EaseBackOut::create(eng::ScaleTo::create(duration, scale)))));
}
