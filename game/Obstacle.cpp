#include "game/Obstacle.h"

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/Random.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/sprite/Sprite.h"
#include "game/GameScene.h"

void Obstacle::preload(int gfxSet) {
    // The skeletons "graphics/q<set>/obstacle_<type>.json" are cached here
    // once the skeletal animation engine exists.
    (void)gfxSet;
}

Obstacle* Obstacle::create(GameScene* scene, const std::string& type) {
    return eng::createAutoreleased<Obstacle>(scene, type);
}

bool Obstacle::init(GameScene* scene, const std::string& type) {
    if (!eng::Node::init()) return false;
    _scene = scene;
    _canvasWidth = scene->getCanvasWidth();
    _canvasHeight = scene->getCanvasHeight();
    _type = type;
    const float b = static_cast<float>(_canvasWidth) * 0.12f;

    _container = eng::Node::create();
    scene->registerOnGameActionManagerAndScheduler(_container);
    addChild(_container);

    eng::Sprite* shadow = eng::Sprite::createWithSpriteFrameName("obstacle_shadow");
    shadow->setAnchorPoint({0.5f, 0.55f});
    if (shadow->getContentSize().width > 0) shadow->setScale(2.25f * b / shadow->getContentSize().width);
    _container->addChild(shadow);

    // The still sprite stands where the skeleton will (y = −0.16 b), b high,
    // facing a random way.
    const bool mirrored = eng::randomInt(0, 1) == 0;
    _stillSprite = eng::Sprite::createWithSpriteFrameName("obstacle_" + type + "_idle");
    _stillSprite->setAnchorPoint({0.5f, type == "wolf" ? 0.07f : 0.0f});
    _stillSprite->setPosition(0, -0.16f * b);
    if (_stillSprite->getContentSize().height > 0) _stillSprite->setScale(b / _stillSprite->getContentSize().height);
    _stillSprite->setFlippedX(mirrored);
    _container->addChild(_stillSprite);

    scene->registerOnGameActionManagerAndScheduler(this);
    setContentSize(eng::Size(b, b));

    _physicsNode = eng::Node::create();
    _physicsNode->retain();
    _physicsNode->setAnchorPoint({0.5f, 0.5f});
    eng::PhysicsBody* body = eng::PhysicsBody::createCircle(0.75f * b);
    body->setDynamic(false);
    body->setContactTestBitmask(1);
    body->setGroup(GROUP);
    _physicsNode->setPhysicsBody(body);
    scheduleOnce([this](float) {
        _physicsNode->setPosition(getPosition() - eng::Vec2(0, 0.2f * getContentSize().height));
        _scene->addChild(_physicsNode);
    }, 0, "addPhysicsNodeToScene");
    return true;
}

Obstacle::~Obstacle() {
    if (_physicsNode) {
        _physicsNode->removeFromParent();
        _physicsNode->release();
    }
}

bool Obstacle::hit() {
    if (_hit) return false;
    _hit = true;
    const float b = static_cast<float>(_canvasWidth) * 0.12f;
    _container->runAction(eng::Sequence::create(eng::EaseSineOut::create(eng::MoveBy::create(0.1f, {0.05f * b, 0.05f * b})),
                                                eng::EaseSineIn::create(eng::MoveTo::create(0.2f, {0.1f * b, 0}))));
    return true;
}

void Obstacle::setColor(const eng::Color3B& color) {
    eng::Node::setColor(color);
    _stillSprite->setColor(color);
}

// The snoring loop (and so its fading on pause) comes with the sound engine.
void Obstacle::onPauseGame() {}
void Obstacle::onUnpauseGame() {}
