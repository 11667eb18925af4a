/*
 * Shows a sleeping animal that wakes once when hit. A still sprite stands in for the hidden
 * skeleton until hit swaps them, and preload must have cached the skeleton data for the run's
 * graphics set before init looks it up. While it sleeps, a scheduled callback sets the snoring
 * volume from its distance to the canvas centre; with the radar on, another moves a pin in the HUD
 * layer. The pin and the static body live outside this node, so they are retained here and the
 * destructor removes them.
 */
#include "game/Obstacle.h"

#include <cmath>

#include "core/Cache.h"
#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/Random.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/render/TextureCache.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/sprite/Sprite.h"
#include "game/ContactGroup.h"
#include "game/RunHost.h"
#include "kel/Globals.h"
#include "kel/TweenNode.h"
#include "sound/SoundEngine.h"

namespace {

const char* const TYPES[] = {"bear", "boar", "wolf"};

} // namespace

// Shared by preload and init, so that both mean the same entry: set 2 and "bear" give
// "q2/spine_obstacle_bear".
std::string Obstacle::skeletonCacheKey(int gfxSet, const std::string& type) {
    return "q" + std::to_string(gfxSet) + "/spine_obstacle_" + type;
}

void Obstacle::preload(int gfxSet) {
    const int sets = std::max(1, Util::extractNumberFromString(GFX_DEFAULT_SET));
    for (const char* type : TYPES) {
        // Drops the skeleton and texture of every set, the wanted one included, before loading, so
        // that changing sets does not leave the old one in memory.
        for (int n = 1; n <= sets; ++n) {
            Cache::erase(skeletonCacheKey(n, type));
            eng::TextureCache::getInstance()->removeTextureForKey("graphics/q" + std::to_string(n) + "/obstacle_" +
                                                                  type + ".png");
        }
        const std::string base = "graphics/q" + std::to_string(gfxSet) + "/obstacle_" + type;
        Cache::put(skeletonCacheKey(gfxSet, type),
                   eng::RefPtr<eng::SkeletonData>(eng::SkeletonJson::readFile(base + ".json", base + ".atlas", 1)));
    }
}

// `u` is how far the animal is beyond 67% of the screen width, in screen widths. The pin keeps
// full size up to the right edge (u = 0.33), then shrinks linearly: 0.73 at u = 0.6, and 0.33 from
// u = 1 on.
float Obstacle::pinScale(float u) {
    if (u <= 0.33f) return 1;
    if (u < 1) return 1.33f - u;
    return 1.33f - 1;
}

// Linear falloff on both sides of the centre, in canvas widths: 0.25 away gives 0.75, and one
// width or more is silent.
float Obstacle::sleepVolume(float offset) {
    const float d = std::fabs(offset);
    return d < 1 ? 1 - d : 0.0f;
}

Obstacle* Obstacle::create(RunHost* scene, const std::string& type) {
    return eng::createAutoreleased<Obstacle>(scene, type);
}

bool Obstacle::init(RunHost* scene, const std::string& type) {
    if (!eng::Node::init()) return false;
    _scene = scene;
    _canvasWidth = scene->getCanvasWidth();
    _canvasHeight = scene->getCanvasHeight();
    _type = type;
    // On a canvas 1000 wide b is 120, which makes the body's radius 90. _createPin and hit repeat
    // this formula, so a change here has to be made there too.
    const float b = static_cast<float>(_canvasWidth) * 0.12f;

    _container = eng::Node::create();
    scene->registerOnGameActionManagerAndScheduler(_container);
    addChild(_container);

    eng::Sprite* shadow = eng::Sprite::createWithSpriteFrameName("obstacle_shadow");
    shadow->setAnchorPoint({0.5f, 0.55f});
    if (shadow->getContentSize().width > 0) shadow->setScale(2.25f * b / shadow->getContentSize().width);
    _container->addChild(shadow);

    // The skeleton, b high, facing a random way, hidden until the animal
    // wakes.
    auto* data = Cache::get<eng::SkeletonData>(skeletonCacheKey(scene->getGfxSet(), type));
    _skeleton = eng::SkeletonAnimation::createWithData(data);
    scene->registerOnGameActionManagerAndScheduler(_skeleton);
    // Without cached data the height stays 0 and the scale falls back to 1.
    const float dataHeight = data ? data->getHeight() : 0.0f;
    const float scale = dataHeight > 0 ? b / dataHeight : 1.0f;
    _mirrored = eng::randomInt(0, 1) == 0;
    // Mirrors through a negative x scale alone; the y scale stays positive because the still
    // sprite's size is derived from it below.
    _skeleton->setScale(_mirrored ? -scale : scale, scale);
    _skeleton->setPosition(0, -0.16f * b);
    _skeleton->setVisible(false);
    _container->addChild(_skeleton);

    // The still sprite stands where the skeleton does, as high as it shows
    // on screen, facing the same way.
    _stillSprite = eng::Sprite::createWithSpriteFrameName("obstacle_" + type + "_idle");
    // The wolf's picture is set 7% of its height lower than the others.
    _stillSprite->setAnchorPoint({0.5f, type == "wolf" ? 0.07f : 0.0f});
    _stillSprite->setPosition(_skeleton->getPosition());
    if (_stillSprite->getContentSize().height > 0) {
        _stillSprite->setScale(_skeleton->getScaleY() * dataHeight / _stillSprite->getContentSize().height);
    }
    _stillSprite->setFlippedX(_mirrored);
    _container->addChild(_stillSprite);

    // Comes before the schedules below, so that they run on the game's scheduler.
    scene->registerOnGameActionManagerAndScheduler(this);
    setContentSize(eng::Size(b, b));

    _physicsNode = eng::Node::create();
    _physicsNode->retain();
    _physicsNode->setAnchorPoint({0.5f, 0.5f});
    eng::PhysicsBody* body = eng::PhysicsBody::createCircle(0.75f * b);
    body->setDynamic(false);
    body->setContactTestBitmask(1);
    body->setGroup(ContactGroup::OBSTACLE);
    _physicsNode->setPhysicsBody(body);
    // Checked once, so switching the radar later does not change an obstacle that already exists.
    if (GameState::isRadarOn()) _createPin();

    // -1 stands for no snoring sound; the first volume update then starts it.
    _sleepSound = -1;
    schedule([this](float) { _controlSleepSound(); }, "controlSleepSound");
    // The position is not set yet during init, so the body is placed on the first tick. Its centre
    // lies 0.2 b below the node, 24 units for b = 120.
    scheduleOnce(
        [this](float) {
            _physicsNode->setPosition(getPosition() - eng::Vec2(0, 0.2f * getContentSize().height));
            _scene->addPhysicsNode(_physicsNode);
        },
        0, "addPhysicsNodeToScene");
    return true;
}

void Obstacle::_createPin() {
    const float b = static_cast<float>(_canvasWidth) * 0.12f;
    _pin = eng::Node::create();
    _pin->retain();
    _pin->setCascadeOpacityEnabled(true);
    // The wobble and the fade run on this inner node, which leaves the outer pin's position and
    // scale to _updatePinPosition.
    kel::TweenNode* tween = kel::TweenNode::create();
    tween->setCascadeOpacityEnabled(true);
    _pin->addChild(tween);
    eng::Sprite* sprite = eng::Sprite::createWithSpriteFrameName("obstacle_pin");
    const float width = sprite->getContentSize().width;
    // The pin lives in screen pixels, hence the canvas factor: b = 120 and a factor of 2 make it
    // 144 wide.
    sprite->setScale(width > 0 ? 0.6f * b * _scene->getCanvasScaleFactor() / width : 1.0f);
    tween->addChild(sprite);
    // Holds the size as displayed at full scale; the clamp at the screen edge relies on it.
    _pin->setContentSize(eng::Size(sprite->getContentSize().width * sprite->getScale(),
                                   sprite->getContentSize().height * sprite->getScale()));
    _scene->getHudLayer()->addChild(_pin);
    Util::bindWobbleAnimation(tween, 1, 0.9f);
    _pin->schedule([this](float) { _updatePinPosition(); }, "updatePinPosition");
    tween->setOpacity(0);
    tween->runAction(eng::FadeTo::create(0.5f, 255));
}

void Obstacle::_updatePinPosition() {
    const float sw = static_cast<float>(SCREEN_WIDTH);
    const eng::Vec2 p = convertToWorldSpace({0, getContentSize().height}) * _scene->getCanvasScaleFactor();
    // On a screen 2000 wide, an animal at x = 3000 gives u = 0.83 and a scale of 0.5.
    _pin->setScale(pinScale((p.x - 0.67f * sw) / sw));
    // An animal still beyond the right edge has its pin held there, at 1928 for a pin 144 wide on
    // a screen of 2000. The left side has no limit, so the pin leaves with the animal.
    _pin->setPosition(std::min(p.x, sw - _pin->getContentSize().width * 0.5f), p.y);
}

void Obstacle::_controlSleepSound() {
    const float w = static_cast<float>(_canvasWidth);
    const float x = convertToWorldSpace({0, 0}).x;
    const float volume = sleepVolume((x - 0.5f * w) / w);
    // Starts the loop at the volume that already fits the distance. While the handle is -1, the
    // next tick tries again.
    if (_sleepSound == -1) {
        _sleepSound = SoundEngine::play("obstacle_" + _type + "_sleep", true, volume);
    } else {
        SoundEngine::setVolume(_sleepSound, volume);
    }
}

// The snoring loops, so it has to be stopped here; the pin and the physics node have other parents
// and would outlive the obstacle.
Obstacle::~Obstacle() {
    SoundEngine::stop(_sleepSound);
    if (_pin) {
        _pin->removeFromParent();
        _pin->release();
    }
    if (_physicsNode) {
        _physicsNode->removeFromParent();
        _physicsNode->release();
    }
}

bool Obstacle::hit() {
    if (_hit) return false;
    _hit = true;
    _stillSprite->setVisible(false);
    _skeleton->setVisible(true);
    _skeleton->setAnimation(0, "animation", false);
    const float b = static_cast<float>(_canvasWidth) * 0.12f;
    // A short hop of 0.3 s: up and to the right by 0.05 b, then down to 0.1 b right of the start.
    // The second move is absolute and relies on the container starting at the origin.
    _container->runAction(
        eng::Sequence::create(eng::EaseSineOut::create(eng::MoveBy::create(0.1f, {0.05f * b, 0.05f * b})),
                              eng::EaseSineIn::create(eng::MoveTo::create(0.2f, {0.1f * b, 0}))));
    SoundEngine::stop(_sleepSound);
    _sleepSound = -1;
    // Must go together with the reset to -1, since another volume update would take that as a cue
    // to start snoring again.
    unschedule("controlSleepSound");
    SoundEngine::play("obstacle_" + _type + "_hit");
    return true;
}

void Obstacle::setColor(const eng::Color3B& color) {
    eng::Node::setColor(color);
    // Both figures are tinted, the hidden one too, so that the colour does not jump when hit swaps
    // them.
    _stillSprite->setColor(color);
    _skeleton->setColor(color);
}

// The fade holds because the volume updates run on the game's scheduler, which stands still with
// the run.
void Obstacle::onPauseGame() { SoundEngine::fadeVolumeTo(_sleepSound, 0, 0.5f); }

// The next volume update restores the snoring.
void Obstacle::onUnpauseGame() {}
