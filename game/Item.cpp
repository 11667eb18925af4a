/*
 * Builds a collectible from two separate pieces, a bobbing container under the item and a static
 * sensor body that joins the scene on the first tick, and plays its collect effect once. A firefly
 * flaps if preload has filled the cache before init; otherwise it shows a still frame. collect
 * branches by type: a firefly's container moves to the HUD layer and its clocks, while food
 * shrinks and is steered to the creature's mouth. The item itself stays behind and keeps hold of
 * the container and the physics node until its destructor runs.
 */
#include "game/Item.h"

#include <algorithm>
#include <cmath>

#include "core/Cache.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/Random.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/Character.h"
#include "game/ContactGroup.h"
#include "game/RunHost.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "sound/SoundEngine.h"

namespace {

const char* const ANIMATION_KEY = "animation_firefly";

// Uniform scale that brings the node's height or width to `size`: a frame 200 wide with size 50
// gives 0.25. An empty frame gets 1 instead of a division by zero.
float scaleTo(const eng::Node* node, float size, bool byHeight) {
    const float s = byHeight ? node->getContentSize().height : node->getContentSize().width;
    return s > 0 ? size / s : 1.0f;
}

} // namespace

std::map<std::string, int> Item::_lastSoundIndices = {{"firefly", -1}, {"berry", -1}, {"life", -1}};

void Item::preload(int gfxSet) {
    (void)gfxSet;
    // The first four frames swing back and forth before the run to 8. With all frames found, 15
    // entries at 0.05 s make a loop of 0.75 s.
    static const int ORDER[] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<eng::SpriteFrame*> frames;
    for (int k : ORDER) {
        // A missing frame is left out, which shortens the loop but puts no null into the
        // animation.
        if (eng::SpriteFrame* frame =
                eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("firefly_f" + std::to_string(k))) {
            frames.push_back(frame);
        }
    }
    Cache::put(ANIMATION_KEY, eng::RefPtr<eng::Animation>(eng::Animation::createWithSpriteFrames(frames, 0.05f, 1)));
}

Item* Item::create(RunHost* scene, const std::string& type) { return eng::createAutoreleased<Item>(scene, type); }

bool Item::init(RunHost* scene, const std::string& type) {
    if (!eng::Node::init()) return false;
    _scene = scene;
    _canvasWidth = scene->getCanvasWidth();
    _canvasHeight = scene->getCanvasHeight();
    _type = type;
    // The unit for all sizes here: on a canvas 1000 wide b is 65, so a firefly is 130 high, a
    // berry 52 wide and a life about 62 wide.
    const float b = static_cast<float>(_canvasWidth) * 0.065f;

    _container = eng::Node::create();
    scene->registerOnGameActionManagerAndScheduler(_container);
    // Needed for the end of the firefly's flight, where the fade runs on the container and has to
    // reach the sprite.
    _container->setCascadeOpacityEnabled(true);
    addChild(_container);

    if (type == "firefly") {
        _sprite = eng::Sprite::createWithSpriteFrameName("firefly_f0");
        _sprite->setScale(scaleTo(_sprite, 2 * b, true));
        _sprite->setFlippedX(eng::randomInt(0, 1) == 1);
    } else {
        _sprite = eng::Sprite::createWithSpriteFrameName(type);
        _sprite->setScale(scaleTo(_sprite, (type == "life" ? 0.95f : 0.8f) * b, false));
        _sprite->setAnchorPoint({0.5f, 0.4f});
    }
    scene->registerOnGameActionManagerAndScheduler(_sprite);
    if (type == "firefly") {
        if (auto* animation = Cache::get<eng::Animation>(ANIMATION_KEY)) {
            _sprite->runAction(eng::RepeatForever::create(eng::Animate::create(animation)));
        }
    }
    // The bob, advanced by a random phase once it runs so that neighbours
    // bob out of step.
    _sprite->setPosition(0, 0.3f * b);
    eng::Action* bob = eng::RepeatForever::create(
        eng::Sequence::create(eng::EaseSineInOut::create(eng::MoveTo::create(1.0f, {0, 0.55f * b})),
                              eng::EaseSineInOut::create(eng::MoveTo::create(1.0f, {0, 0.3f * b}))));
    // Runs under key 0, the one _collectFirefly uses later to put the centring move in the bob's
    // place.
    kel::replaceAction(_sprite, 0, bob);
    // At most 1 s of the 2 s cycle, so neighbours differ by up to half a bob.
    const float phase = eng::randomReal(0.0f, 1.0f);
    _sprite->runAction(eng::Sequence::create(eng::DelayTime::create(0), eng::DelayTime::create(0),
                                             eng::CallFunc::create([bob, phase] { bob->step(phase); })));
    _container->addChild(_sprite);

    scene->registerOnGameActionManagerAndScheduler(this);
    setContentSize(eng::Size(b, b));

    _physicsNode = eng::Node::create();
    // Nothing else holds the node until the first tick adds it to the scene, and the destructor
    // still needs it after that.
    _physicsNode->retain();
    _physicsNode->setAnchorPoint({0.5f, 0.5f});
    eng::PhysicsBody* body = eng::PhysicsBody::createBox(eng::Size(b * 0.5f, b * 2));
    body->setDynamic(false);
    body->setContactTestBitmask(1);
    body->setGroup(ContactGroup::ITEM);
    _physicsNode->setPhysicsBody(body);
    // Waits a tick because the item has no position yet during init. The position is copied once,
    // so moving the item later does not move its body.
    scheduleOnce(
        [this](float) {
            _physicsNode->setPosition(getPosition());
            _scene->addPhysicsNode(_physicsNode);
        },
        0, "addPhysicsNodeToScene");
    return true;
}

Item::~Item() {
    if (_physicsNode) {
        _physicsNode->removeFromParent();
        _physicsNode->release();
    }
}

float Item::swallowTime(float speed, int canvasWidth) {
    // Faster creatures swallow faster, up to the cap of 0.5 s. On a canvas 1000 wide, speed 200
    // gives s = 6 and 0.25 s, while speed 100 or less gives 0.5 s. The tiny addend keeps a speed
    // of zero from dividing by zero.
    const float s = speed * 30.0f / static_cast<float>(canvasWidth);
    return std::min(0.5f, 1.5f / (s + std::ldexp(1.0f, -23)));
}

void Item::setColor(const eng::Color3B& color) {
    eng::Node::setColor(color);
    if (_sprite) _sprite->setColor(color);
}

bool Item::collect() {
    if (_collected) return false;
    // Set before the effect starts, so repeated contacts with the same body return false.
    _collected = true;
    if (_type == "firefly") {
        _collectFirefly();
    } else {
        _collectFood();
    }
    // Cleared after the effect, which still uses it; from here on setColor no longer tints the
    // departing sprite.
    _sprite = nullptr;
    return true;
}

void Item::_collectFirefly() {
    const float toScreen = static_cast<float>(SCREEN_WIDTH) / static_cast<float>(_canvasWidth);
    eng::Node* hud = _scene->getHudLayer();
    // Place and scale are taken while the container still hangs under the item. Multiplying by
    // toScreen keeps its apparent size across the move: a layer scale of 0.8 on a screen twice the
    // canvas width gives 1.6.
    const eng::Vec2 world = convertToWorldSpace(_container->getPosition());
    const float scale = (getParent() ? getParent()->getScale() : 1.0f) * toScreen;

    _container->retain();
    // Without cleanup, so that the change of parent does not itself end the container's life as a
    // running node.
    _container->removeFromParentAndCleanup(false);
    _container->setPosition(world * toScreen);
    _container->setScale(scale);
    hud->addChild(_container);
    _container->release();
    // The flight goes on with the HUD on the engine's own clocks.
    _container->setActionManager(hud->getActionManager());
    _container->setScheduler(hud->getScheduler());
    _sprite->setActionManager(hud->getActionManager());
    _sprite->setScheduler(hud->getScheduler());

    const float sw = static_cast<float>(SCREEN_WIDTH), sh = static_cast<float>(SCREEN_HEIGHT);
    eng::BezierConfig path;
    // The path first heads for the lower left, then swings through the upper right before it bends
    // to the slot.
    path.controlPoint1 = {eng::randomReal(0.1f, 0.3f) * sw, eng::randomReal(0.0f, 0.5f) * sh};
    path.controlPoint2 = {eng::randomReal(0.5f, 1.0f) * sw, eng::randomReal(0.5f, 1.0f) * sh};
    const int slot = _scene->getCharacter()->getNumFireflies(true);
    path.endPosition = _scene->getHudFireflyViewPosition(slot);
    // The flight lasts 1.5 s: the container grows to 1.25 times its scale, then shrinks to 0.625
    // times. It vanishes in another 0.2 s and removes itself.
    _container->runAction(eng::Sequence::create(
        eng::Spawn::create(
            eng::EaseSineInOut::create(eng::BezierTo::create(1.5f, path)),
            eng::Sequence::create(eng::EaseSineInOut::create(eng::ScaleTo::create(0.75f, scale * 1.25f)),
                                  eng::EaseSineInOut::create(eng::ScaleTo::create(0.75f, scale * 1.25f * 0.5f)))),
        eng::Spawn::create(eng::EaseBackIn::create(eng::ScaleTo::create(0.2f, 0)), eng::FadeTo::create(0.2f, 0)),
        eng::RemoveSelf::create()));

    // The flapping from init was started on the game's action manager, so it is started anew on
    // the HUD's.
    if (auto* animation = Cache::get<eng::Animation>(ANIMATION_KEY)) {
        _sprite->runAction(eng::RepeatForever::create(eng::Animate::create(animation)));
    }
    // Takes the sprite from its bobbing height to the container's origin, so that it arrives
    // centred on the slot.
    kel::replaceAction(_sprite, 0, eng::EaseSineInOut::create(eng::MoveTo::create(0.5f, {0, 0})));
    _playCollectSound("firefly_collect_", 4);
}

void Item::_playCollectSound(const std::string& prefix, int count) {
    // A reference into the table all items share, so the assignment below is what the next item of
    // this type excludes. After firefly variant 2 the choice is 0, 1 or 3.
    int& last = _lastSoundIndices[_type];
    const int k = Util::randomExcept(0, count - 1, last);
    last = k;
    SoundEngine::play(prefix + std::to_string(k));
}

void Item::_collectFood() {
    Character* character = _scene->getCharacter();
    eng::PhysicsBody* body = character->getBody();
    // Without a body the speed counts as zero, which gives the longest swallow, 0.5 s.
    const eng::Vec2 v = body ? body->getVelocity() : eng::Vec2(0, 0);
    const float t = swallowTime(std::sqrt(v.x * v.x + v.y * v.y), _canvasWidth);
    _container->setScale(std::min(100.0f * t, 0.75f));
    _container->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::ScaleTo::create(t, 0), eng::RotateTo::create(t, 40.0f)), eng::RemoveSelf::create()));
    eng::Node* container = _container;
    // Each tick closes dt / t of the remaining gap, so the container follows a moving mouth. With
    // t = 0.25 s at 60 ticks per second that is a fifteenth; about a third of the gap is left
    // after t, when the shrink has hidden it. The container's position is relative to the item,
    // hence the sum before comparing with the mouth in layer coordinates.
    _container->schedule(
        [this, container, character, t](float dt) {
            eng::Node* layer = getParent();
            if (!layer || !character->getParent()) return;
            const eng::Vec2 mouth =
                layer->convertToNodeSpace(character->convertToWorldSpace(character->getMouthPosition()));
            const eng::Vec2 c = container->getPosition();
            container->setPosition(c + (mouth - (getPosition() + c)) * dt / t);
        },
        "moveToMouth");
    if (_type == "life") {
        SoundEngine::play("life_collect");
    } else {
        _playCollectSound("berry_collect_", 3);
    }
}
