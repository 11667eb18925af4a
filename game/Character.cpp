/*
 * Drives the creature the player flies: a physics body on its own node does the moving, and each
 * update copies that node's position to the visible node, then derives distance, height, rotation,
 * sounds and quest progress from it. Contact handling changes health, starts crashes and collects
 * items, and it shares the crash state, air time and landing counter with the update, which acts
 * on them in the frames that follow. Fireflies are retained holder nodes that hang in the current
 * terrain layer at night and have no parent otherwise. The skeleton and crash particles have to be
 * preloaded into the cache before a character is created.
 */
#include "game/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/Cache.h"
#include "core/GameState.h"
#include "core/Util.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/render/TextureCache.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/sprite/Sprite.h"
#include "game/ContactGroup.h"
#include "game/GameLogic.h"
#include "game/Item.h"
#include "game/Obstacle.h"
#include "game/RunHost.h"
#include "game/TerrainLayer.h"
#include "game/Tutorial.h"
#include "game/World.h"
#include "kel/Globals.h"
#include "kel/SceneGraph.h"
#include "sound/SoundEngine.h"

namespace {

constexpr float PI = 3.14159265358979f;
float degrees(float radians) { return radians * 180.0f / PI; }
float length(eng::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// The angle between two vectors in degrees (0 when one is zero).
float angleBetween(eng::Vec2 a, eng::Vec2 b) {
    // The cosine is clamped because rounding can push it just past 1 for parallel vectors, and
    // acos would then give NaN.
    const float la = length(a), lb = length(b);
    if (la == 0 || lb == 0) return 0;
    return degrees(std::acos(std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0f, 1.0f)));
}
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(float v) { return static_cast<int>(std::round(v)); }

const char* const CRASH_PARTICLES_KEY = "crash_particles";

// Falls back to 3 when the setting holds no positive number.
int defaultSetNumber() {
    const int n = Util::extractNumberFromString(GFX_DEFAULT_SET);
    return n > 0 ? n : 3;
}

// The child of `layer` with this tag (an obstacle or an item) whose physics
// node carries `body`; null when none does.
template <class T>
T* childWithBody(eng::Node* layer, int tag, const eng::PhysicsBody* body) {
    for (eng::Node* child : layer->getChildren()) {
        if (child->getTag() != tag) continue;
        // The cast is unchecked, so a tag passed here may be carried only by children of type T in
        // that layer.
        auto* candidate = static_cast<T*>(child);
        if (candidate->getPhysicsNode()->getPhysicsBody() == body) return candidate;
    }
    return nullptr;
}

} // namespace

// --- Health rules -------------------------------------------------------------------------

int Character::obstacleDamage(float distance, float armor) {
    // Damage starts at 15 and grows with the square of the distance; armor takes off a percentage.
    // With no armor, distance 0 costs 15 and distance 3460 costs 16; armor 20 at distance 0 costs
    // 0.8 × 15 = 12. Armor has to stay at or below 100, or the damage turns negative.
    const float q = distance / 3460.0f;
    return roundHalfAway((1.0f - armor * 0.01f) * (15.0f + q * q));
}

int Character::crashDamage(float armor) { return roundHalfAway((1.0f - armor * 0.01f) * 10.0f); }

// Health stops at 0, which the rest of the class treats as dead: 10 health minus 15 damage gives
// 0, not -5.
int Character::applyDamage(int health, int damage) {
    const int left = health - damage;
    return left < 1 ? 0 : left;
}

// Spreads departures evenly over the twelve hours before 6 o'clock, counting back from 6. Three
// fireflies give 6, 2 and 22. At most five times are made, so with seven fireflies four leave at
// 3.6, 1.2, 22.8 and 20.4, and the other three at 6. None owned gives an empty list.
std::vector<float> Character::dismissTimesFor(int owned) {
    std::vector<float> times;
    const int m = std::min(owned, 5);
    for (int i = 0; i < m; ++i) {
        float t = std::fmod(6.0f - static_cast<float>(i) * 12.0f / static_cast<float>(m) + 24.0f, 24.0f);
        // Rounding can leave midnight as a tiny value or one just below 24; both become exactly 0.
        // Four fireflies give 6, 3, 0 and 21.
        if (t < 0.1f || 24.0f - t < 0.1f) t = 0;
        times.push_back(t);
    }
    return times;
}

// --- Creation -------------------------------------------------------------------------------

std::string Character::skeletonCacheKey(int gfxSet) { return "q" + std::to_string(gfxSet) + "/spine_character"; }

void Character::preload(int gfxSet) {
    // Skeletons and textures of sets 1 up to the default one are dropped before the wanted set is
    // loaded, so that set is read anew as well if it is in this range.
    for (int n = 1; n <= defaultSetNumber(); ++n) {
        Cache::erase(skeletonCacheKey(n));
        eng::TextureCache::getInstance()->removeTextureForKey("graphics/q" + std::to_string(n) + "/character.png");
    }
    const std::string base = "graphics/q" + std::to_string(gfxSet) + "/character";
    Cache::put(skeletonCacheKey(gfxSet),
               eng::RefPtr<eng::SkeletonData>(eng::SkeletonJson::readFile(base + ".json", base + ".atlas", 1)));

    eng::FileUtils* files = eng::FileUtils::getInstance();
    // Kept parsed, so a crash during play copies the map instead of reading the file.
    Cache::put(CRASH_PARTICLES_KEY,
               std::make_unique<eng::ValueMap>(files->getValueMapFromFile("graphics/crash_particles.plist")));
}

// Unknown names come back unchanged, as a reference to the caller's own string. When that string
// is a temporary, the result must not be kept past the full expression.
const std::string& Character::animationName(const std::string& logical) {
    static const std::map<std::string, std::string> NAMES = {
        {"idle", "flug"}, {"dive", "sturzflug"}, {"crash", "crash"}, {"collect", "fressen"}};
    const auto found = NAMES.find(logical);
    return found == NAMES.end() ? logical : found->second;
}

Character* Character::create(RunHost* scene) { return eng::createAutoreleased<Character>(scene); }

bool Character::init(RunHost* scene) {
    if (!eng::Node::init()) return false;
    _scene = scene;
    _canvasWidth = scene->getCanvasWidth();
    _canvasHeight = scene->getCanvasHeight();
    const float w = static_cast<float>(_canvasWidth);
    // Negative because it pulls down, and scaled by canvas width so that a dive feels alike on
    // every canvas. It acts as an acceleration, since update multiplies it by the body's mass.
    _diveForce = GameLogic::getDiveAcceleration(false) * -6.0f * w;
    _regenerationInterval = static_cast<float>(GameLogic::getRegenerationInterval(false));

    // The creature's size, 6.5% of the canvas width. The skeleton's scale and offset, the content
    // size and the radius of the physics circle derive from it.
    const float d = w * 0.065f;
    _bodyNode = eng::Node::create();
    scene->registerOnGameActionManagerAndScheduler(_bodyNode);
    addChild(_bodyNode);

    // The creature: drawn facing left, so mirrored to face the way it flies.
    auto* data = Cache::get<eng::SkeletonData>(skeletonCacheKey(scene->getGfxSet()));
    _skeleton = eng::SkeletonAnimation::createWithData(data);
    scene->registerOnGameActionManagerAndScheduler(_skeleton);
    // Missing skeleton data counts as height 0, which leaves the scale at 1 instead of dividing by
    // zero.
    const float dataHeight = data ? data->getHeight() : 0.0f;
    const float scale = dataHeight > 0 ? d * 1.2f / dataHeight : 1.0f;
    _skeleton->setScale(-scale, scale);
    _skeleton->setPosition(-0.08f * d, -0.18f * d);
    _bodyNode->addChild(_skeleton);
    _skeleton->setMix(animationName("idle"), animationName("dive"), 0.05f);
    _skeleton->setMix(animationName("idle"), animationName("collect"), 0.01f);
    _skeleton->setMix(animationName("dive"), animationName("idle"), 0.05f);
    _skeleton->setMix(animationName("dive"), animationName("collect"), 0.01f);
    _skeleton->setMix(animationName("collect"), animationName("idle"), 0.05f);
    _skeleton->setMix(animationName("collect"), animationName("dive"), 0.05f);
    // The only way back from the crash and collect animations to flying; without it _crashState
    // would stay set and later crashes would be ignored.
    _skeleton->setCompleteListener([this](int, const std::string& animation) { _onAnimationComplete(animation); });
    _setAnimation("idle", true);

    // The node's origin is the creature's centre, where its body is.
    scene->registerOnGameActionManagerAndScheduler(this);
    setContentSize(eng::Size(d, d));
    setPosition(0.5f * w, 0.175f * w);

    // Not a child of the character, so it is retained here and the destructor has to detach and
    // release it.
    _physicsNode = eng::Node::create();
    _physicsNode->retain();
    _physicsNode->setAnchorPoint({0.5f, 0.5f});
    _physicsNode->setPosition(getPosition());
    _createBody({0, 0});
    // Adding the node to the scene is put off until after init. The body already hangs on the
    // node, so getBody works in the meantime.
    scheduleOnce([this](float) { _scene->addPhysicsNode(_physicsNode); }, 0, "addPhysicsNodeToScene");

    _health = GameLogic::getMaxHealth(false);
    // Starting from the same point makes the first update measure no movement.
    _lastPosition = _physicsNode->getPosition();

    // This node and the pulse node below serve as animated numbers: only their scales are read,
    // and getFirefliesIntensity multiplies them. Scale 0 means no light yet.
    _lightNode = eng::Node::create();
    scene->registerOnGameActionManagerAndScheduler(_lightNode);
    _lightNode->setScale(0);
    addChild(_lightNode);
    _pulseNode = eng::Node::create();
    scene->registerOnGameActionManagerAndScheduler(_pulseNode);
    _pulseNode->setScale(1.05f);
    addChild(_pulseNode);
    // Swings the light by 5% either way, in a cycle of 1.6 seconds.
    _pulseNode->runAction(eng::RepeatForever::create(
        eng::Sequence::create(eng::EaseSineInOut::create(eng::ScaleTo::create(0.8f, 0.95f)),
                              eng::EaseSineInOut::create(eng::ScaleTo::create(0.8f, 1.05f)))));

    // There is a firefly from the start, but it appears at once only at night; by day it waits
    // without a parent.
    _addFirefly(true);
    return true;
}

Character::~Character() {
    // Sounds are not nodes, so a looping one has to be stopped explicitly.
    SoundEngine::stop(_loopSound);
    SoundEngine::stop(_swooshSound);
    if (_physicsNode) {
        _physicsNode->removeFromParent();
        _physicsNode->release();
    }
    // Gives up the reference that _addFirefly took for each holder still in the list.
    for (eng::Node* holder : _fireflies) holder->release();
}

// Builds a new body and puts it on the physics node, at the start and again after each change of
// layer. The moment is computed for the same 0.1 mass that the circle gets, so change both
// together.
void Character::_createBody(const eng::Vec2& velocity) {
    const float d = static_cast<float>(_canvasWidth) * 0.065f;
    eng::PhysicsBody* body = eng::PhysicsBody::create();
    eng::PhysicsShape* circle = eng::PhysicsShape::createCircle(0.4f * d, eng::PhysicsMaterial(0, 0, 0));
    body->addShape(circle);
    circle->setMass(0.1f);
    body->setMoment(circle->getMomentForMass(0.1f));
    body->setContactTestBitmask(1);
    body->setGroup(ContactGroup::CHARACTER);
    body->setVelocity(velocity);
    _physicsNode->setPhysicsBody(body);
}

eng::PhysicsBody* Character::getBody() const { return _physicsNode->getPhysicsBody(); }

TerrainLayer* Character::_layer() const { return _scene->getTerrainLayer(_inForeground); }

void Character::refillHealth() { _health = GameLogic::getMaxHealth(false); }

void Character::setColor(const eng::Color3B& color) {
    eng::Node::setColor(color);
    _skeleton->setColor(color);
}

// The skeleton faces left in its own space, so the mouth lies at negative x. Going through world
// space brings in the mirroring, scale and rotation. Without skeleton data the result is the
// skeleton's origin.
eng::Vec2 Character::getMouthPosition() const {
    const eng::Size& size = _skeleton->getSkeletonData() ? _skeleton->getSkeletonSize() : eng::Size(0, 0);
    const eng::Vec2 mouth(-0.475f * size.width, -0.125f * size.height);
    return convertToNodeSpace(_skeleton->convertToWorldSpace(mouth));
}

// --- Animations ------------------------------------------------------------------------------

void Character::_setAnimation(const std::string& logical, bool loop) {
    _skeleton->setAnimation(0, animationName(logical), loop);
}

void Character::_resumeMotionAnimation() { _setAnimation(_diving ? "dive" : "idle", true); }

// Crash ends with state 0, which allows the next crash; collect ends with its flag cleared. Code
// that replaces either animation early has to reset that state itself, as startDiving and _crash
// do.
void Character::_onAnimationComplete(const std::string& animation) {
    if (animation == animationName("crash")) {
        _crashState = 0;
        _resumeMotionAnimation();
    } else if (animation == animationName("collect")) {
        _collecting = false;
        _resumeMotionAnimation();
    }
}

// --- Sounds --------------------------------------------------------------------------------------

void Character::_switchLoopSound(const std::string& name, float fadeIn) {
    // Cross-fade: the old loop fades out while the new one starts silent and fades in. _loopSound
    // then refers to the new one.
    SoundEngine::fadeVolumeTo(_loopSound, 0, 0.5f, true);
    _loopSound = SoundEngine::play(name, true, 0);
    SoundEngine::fadeVolumeTo(_loopSound, 1, fadeIn);
}

void Character::_startSlideSound(bool diving) {
    // Diving and gliding each keep their own variant, which flips between 0 and 1 so that
    // successive slides alternate.
    int& variant = diving ? _diveSlideVariant : _slideVariant;
    _switchLoopSound((diving ? "character_slide_dive_" : "character_slide_") + std::to_string(variant), 0.5f);
    variant = 1 - variant;
}

void Character::_stopSwooshSound() {
    SoundEngine::stop(_swooshSound);
    // -1 marks that no swoosh is playing, which _landingSounds checks before it starts another.
    _swooshSound = -1;
}

// Chooses by the health that is left, so damage has to be applied before the call.
void Character::_playHitSound() { SoundEngine::play(_health > 0 ? "character_crash" : "character_die"); }

void Character::_playDismissSound() {
    // The previous variant is passed as the one to leave out, to avoid hearing the same sound
    // twice running.
    const int k = Util::randomExcept(0, 2, _lastDismissSound);
    _lastDismissSound = k;
    SoundEngine::play("firefly_dismiss_" + std::to_string(k));
}

void Character::_landingSounds(const eng::Vec2& v) {
    const float w = static_cast<float>(_canvasWidth);
    // The second update after a landing: a bounce or a swoosh.
    if (++_framesSinceLanding == 2 && length(v) > w * 0.8f && _bodyNode->getRotation() > 0) {
        // A turn of 30 degrees or more from the velocity at impact counts as a bounce; less means
        // it slid on and may swoosh.
        if (angleBetween(_landingVelocity, v) >= 30.0f) {
            SoundEngine::play("character_bounce_" + std::to_string(eng::randomInt(0, 2)));
        } else if (_swooshSound == -1) {
            // Height is in metres from the start. At or above 1 the defaults stay; between -1 and
            // 1 variant 1 is used; below -1 speed decides. At height -3 and speed 1.1 w, variant 3
            // plays with a delay of 0.2 seconds, and its jump sound would be number 2.
            int variant = 0;
            float delay = 0.5f;
            if (_height < -1) {
                variant = length(v) > w ? 3 : 2;
                delay = length(v) > w ? 0.2f : 0.3f;
            } else if (_height < 1) {
                variant = 1;
                delay = 0.4f;
            }
            _swooshSound = SoundEngine::play("character_swoosh_" + std::to_string(variant));
            // The jump sound follows only if the creature is still faster than 1.2 w after the
            // delay. Half a second later the id is cleared, so that another swoosh can start.
            runAction(eng::Sequence::create(
                eng::DelayTime::create(delay), eng::CallFunc::create([this, variant, w] {
                    eng::PhysicsBody* body = getBody();
                    if (body && length(body->getVelocity()) > w * 1.2f) {
                        _swooshSound = SoundEngine::play("character_jump_" + std::to_string(std::min(variant, 2)));
                    }
                }),
                eng::DelayTime::create(0.5f), eng::CallFunc::create([this] { _swooshSound = -1; })));
        }
    }
    // Too slow for a swoosh.
    if (_swooshSound != -1 && length(v) < w * 0.6f) {
        // The limit of 0.6 w lies below the 0.8 w needed to start, so a speed wavering around one
        // value does not toggle the sound.
        SoundEngine::fadeVolumeTo(_swooshSound, 0, 0.25f, true);
        _swooshSound = -1;
    }
}

// --- Per frame ---------------------------------------------------------------------------------

void Character::update(float dt) {
    const float w = static_cast<float>(_canvasWidth);
    // Distances and heights are counted in metres of 5% of the canvas width: on a canvas 1000
    // wide, moving 120 units adds 2.4.
    const float metre = w * 0.05f;
    eng::PhysicsBody* body = getBody();

    // Movement bookkeeping.
    const eng::Vec2 p = _physicsNode->getPosition();
    const float dx = (p.x - _lastPosition.x) / metre, dy = (p.y - _lastPosition.y) / metre;
    // trySwitchTerrainLayer sets this too, so that the jump between two layers' coordinates is not
    // counted as flight.
    _lastPosition = p;
    _passedDistance += dx;
    _height += dy;

    // Quests.
    _updateQuests(dx);

    // Tutorial triggers.
    if (!_scene->isRunningTutorialSequence()) {
        // One tutorial at a time: changing layers is considered only once diving has been
        // completed.
        if (!GameState::isTutorialCompleted(Tutorial::DIVE)) {
            const eng::Vec2 n = _layer()->getNormalAtPositionX(getPositionX());
            // A normal pointing straight up has 90 degrees; below 80 it leans forward, so the
            // ground falls away by more than 10 degrees. The node's position used here is still
            // that of the last frame.
            if (_passedDistance > 9 && degrees(std::atan2(n.y, n.x)) < 80) _scene->startTutorial(Tutorial::DIVE);
        } else if (!GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER)) {
            TerrainLayer* other = _scene->getTerrainLayer(!_inForeground);
            // The same test as in trySwitchTerrainLayer with a metre of clearance added, so the
            // tutorial starts where a switch has room to succeed.
            const eng::Vec2 q = other->convertToNodeSpace(getParent()->convertToWorldSpace(getPosition()));
            if (q.y - getContentSize().height * 0.5f > other->getHeightAtPositionX(q.x) + metre)
                _scene->startTutorial(Tutorial::SWITCH_LAYER);
        }
    }

    // Regeneration: at most one tick per frame.
    if (_regenerationInterval > 0) {
        const float t = _regenerationTimer + dt;
        if (t >= _regenerationInterval) {
            // The remainder carries over so that no time is lost: with an interval of 5, a timer
            // at 4.9 and a step of 0.2 leave 0.1.
            _regenerationTimer = t - _regenerationInterval;
            // Health 0 is final; regeneration must not bring a dead creature back.
            if (_health > 0) {
                _health = std::min(_health + GameLogic::getHealthPerRegenerationTick(), GameLogic::getMaxHealth(false));
            }
        } else {
            _regenerationTimer = t;
        }
    }

    // The node follows the body.
    setPosition(p);

    // Motion.
    const eng::Vec2 v = body ? body->getVelocity() : eng::Vec2(0, 0);
    if (body) {
        // State 1 holds the creature still. Velocity is zeroed every frame because gravity or
        // contacts could set it moving again.
        if (_crashState == 1) {
            body->setVelocity({0, 0});
        } else {
            // Node rotation runs clockwise while atan2 runs counter-clockwise, hence the minus:
            // falling gives a positive rotation.
            const float target = -degrees(std::atan2(v.y, v.x));
            // Turns part of the way towards the flight direction, faster at higher speed and by at
            // most half the difference per frame. With dt 1/60, speed 0.4 w gives k = 0.4 / 0.04 /
            // 60, about 0.17; the cap is reached at 1.2 w.
            const float k = std::min(0.5f, length(v) / (w * 0.04f) * dt);
            _bodyNode->setRotation(_bodyNode->getRotation() + k * (target - _bodyNode->getRotation()));
            // Keeps a minimum forward speed, so the creature cannot stall or fly backwards. In a
            // frame where this applies, the dive impulse is left out.
            if (v.x < w * 0.2f) {
                body->setVelocity({w * 0.2f, v.y});
            } else if (_diving) {
                // Multiplying by the mass cancels it out: the vertical speed changes by dt ×
                // _diveForce whatever the body weighs.
                body->applyImpulse({0, dt * _diveForce * body->getMass()});
            }
            // During a crash the speed of 1 set by _crash has to stay, so that the crash animation
            // plays at full pace.
            if (_crashState == 0) _skeleton->setTimeScale(_diving ? 0.5f : 0.25f);
        }
    }

    // Fireflies and the time of day.
    _updateFireflies(dt);

    // A quarter of a second in the air: the fly loop.
    const float airBefore = _airTime;
    _airTime += dt;
    if (airBefore < 0.25f && _airTime >= 0.25f) _switchLoopSound("character_fly", 2.0f);

    // Landing sounds.
    _landingSounds(v);
}

void Character::_updateQuests(float dx) {
    GameLogic* logic = _scene->getLogic();
    bool changed = false;
    // Reports whole metres as differences: 10.4 rounds to 10, and on reaching 10.6 one more metre
    // is reported. Moving back reports nothing.
    const int n = roundHalfAway(_passedDistance);
    if (n > _lastReportedDistance) {
        changed |= logic->tryUpdateQuest("distance", n - _lastReportedDistance, true);
        _lastReportedDistance = n;
    }
    // Ground contact resets this to 0. Only a new record is reported, as the full value rather
    // than a difference.
    _currentFlight += dx;
    if (_currentFlight > _farthestFlight) {
        _farthestFlight = _currentFlight;
        changed |= logic->tryUpdateQuest("far_jump", roundHalfAway(_farthestFlight), false);
    }
    if (_height > _highestHeight) {
        _highestHeight = _height;
        changed |= logic->tryUpdateQuest("high_jump", roundHalfAway(_highestHeight), false);
    }
    // `|=` does not short-circuit, so each report is made even when an earlier one already changed
    // something; the scene then refreshes once.
    if (changed) _scene->updateLogicQuests();
}

// --- Contacts ------------------------------------------------------------------------------------

int Character::handlePhysicsContact(int phase, eng::PhysicsBody* other, std::vector<ContactRecord>& records) {
    const float w = static_cast<float>(_canvasWidth);
    eng::PhysicsBody* body = getBody();
    const eng::Vec2 v = body ? body->getVelocity() : eng::Vec2(0, 0);
    // Only phase 0 has effects. Ground and unknown groups return 1, obstacles and items 0,
    // whatever else happens. What was hit or collected goes into `records` for the caller.
    switch (other->getGroup()) {
    case ContactGroup::GROUND: {
        if (phase != 0) return 1;
        _currentFlight = 0;
        // Slower touches never crash, however badly the creature is tilted.
        if (length(v) > w * 0.4f) {
            const eng::Vec2 n = _layer()->getNormalAtPositionX(getPositionX());
            // The creature's own up direction: rotation 0 gives 90 degrees, straight up. On flat
            // ground a rotation of 70 puts it 70 degrees off the normal and crashes, while 45
            // lands. This uses the smoothed rotation on screen, not the direction of the velocity.
            const float r = (90.0f - _bodyNode->getRotation()) * PI / 180.0f;
            if (angleBetween(n, {std::cos(r), std::sin(r)}) > 60.0f) {
                _crash();
                if (_health > 0 && !GameState::isTutorialCompleted(Tutorial::CRASHES) &&
                    _health < GameLogic::getMaxHealth(false)) {
                    runAction(eng::Sequence::create(eng::DelayTime::create(0.2f), eng::CallFunc::create([this] {
                                                        _scene->startTutorial(Tutorial::CRASHES);
                                                    })));
                }
                _playHitSound();
            }
        }
        // Repeated contacts right after a landing are ignored, so the first impact's velocity
        // survives and the counter can reach 2 in _landingSounds.
        if (_framesSinceLanding > 1) {
            _landingVelocity = v;
            _framesSinceLanding = 0;
        }
        // The same 0.25 seconds as in update: the slide loop is needed only where the fly loop may
        // have replaced it.
        if (_airTime >= 0.25f) _startSlideSound(_diving);
        _airTime = 0;
        return 1;
    }
    case ContactGroup::OBSTACLE: {
        if (phase != 0) return 0;
        // Only the layer the creature flies in is searched, so obstacles of the other layer do
        // nothing.
        Obstacle* obstacle = childWithBody<Obstacle>(_layer(), TerrainLayer::TAG_OBSTACLE, other);
        if (!obstacle || !obstacle->hit()) return 0;
        const int before = _health;
        // The chance is in percent: 25 dodges when the draw is below 0.25. Nothing is dodged
        // before the obstacle tutorial is completed. A dodge is still recorded, with a health
        // change of 0.
        const bool dodged = eng::randomReal(0.0f, 1.0f) < GameLogic::getDodgeChance(false) * 0.01f &&
                            GameState::isTutorialCompleted(Tutorial::OBSTACLES);
        if (!dodged) {
            // Crash damage comes first and obstacle damage on top, if the creature survives. With
            // 100 health, no armor and distance 0: 100 - 10 - 15 = 75, recorded as -25. When the
            // tutorial is started instead, the obstacle's own damage is left out.
            _crash();
            if (_health > 0) {
                if (!GameState::isTutorialCompleted(Tutorial::OBSTACLES) && _health < GameLogic::getMaxHealth(false)) {
                    runAction(eng::Sequence::create(eng::DelayTime::create(0.15f), eng::CallFunc::create([this] {
                                                        _scene->startTutorial(Tutorial::OBSTACLES);
                                                    })));
                } else {
                    _health = applyDamage(_health, obstacleDamage(_passedDistance, GameLogic::getArmor(false)));
                }
            }
            _playHitSound();
        }
        records.push_back({ContactRecord::Kind::OBSTACLE_HIT, obstacle->getType(), _health - before});
        return 0;
    }
    case ContactGroup::ITEM: {
        if (phase != 0) return 0;
        Item* item = childWithBody<Item>(_layer(), TerrainLayer::TAG_ITEM, other);
        if (!item) return 0;
        const std::string& type = item->getType();
        const int before = _health;
        bool collected = false;
        if (type == "firefly") {
            // The limit is tested first, so with all places taken collect() is not called and the
            // item stays.
            collected = getNumFireflies(false) < GameLogic::getMaxNumFireflies(false) && item->collect();
            if (collected) _addFirefly(true);
        } else if (type == "life") {
            collected = item->collect();
            if (collected) {
                // A dead creature can pick up a life but is not revived. The record holds the real
                // gain: at 95 of 100, a life worth 20 counts as 5.
                if (_health > 0)
                    _health = std::min(_health + GameLogic::getHealthPerLife(false), GameLogic::getMaxHealth(false));
                _collect();
            }
        } else if (type == "berry") {
            collected = item->collect();
            if (collected) {
                GameState::setNumBerries(GameState::getNumBerries() + 1);
                _collect();
            }
        }
        if (collected) records.push_back({ContactRecord::Kind::ITEM_COLLECTED, type, _health - before});
        return 0;
    }
    default: return 1;
    }
}

void Character::_crash() {
    // While a crash is running, another neither restarts it nor costs crash damage.
    if (_crashState != 0) return;
    _crashState = 1;
    // State 1 holds the creature still; after 0.12 seconds state 2 lets it move while the
    // animation plays on. The check is needed because startDiving may have ended the crash
    // meanwhile.
    scheduleOnce(
        [this](float) {
            if (_crashState == 1) _crashState = 2;
        },
        0.12f, "getUpFromCrash");
    if (eng::PhysicsBody* body = getBody()) body->setVelocity({0, 0});
    // The crash animation replaces collect, whose end would otherwise have cleared this flag.
    _collecting = false;
    // Crashes cost nothing until the player has learned to switch layers, nor during a running
    // tutorial sequence.
    if (_health > 0 && GameState::isTutorialCompleted(Tutorial::SWITCH_LAYER) && !_scene->isRunningTutorialSequence()) {
        _health = applyDamage(_health, crashDamage(GameLogic::getArmor(false)));
    }
    _skeleton->setTimeScale(1);
    _setAnimation("crash", false);
    _createCrashParticles();
    _stopSwooshSound();
}

void Character::_createCrashParticles() {
    auto* crash = Cache::get<eng::ValueMap>(CRASH_PARTICLES_KEY);
    if (!crash) return;
    // The burst takes the look of the season's particles.
    eng::ValueMap description = *crash;
    if (auto* season = Cache::get<eng::ValueMap>(_scene->getSeason() + "_particles")) {
        for (const char* key : {"texture", "startColor", "endColor"}) {
            const auto found = season->find(key);
            if (found != season->end()) description[key] = found->second;
        }
    }
    eng::ParticleSystem* burst =
        eng::ParticleSystem::createWithDictionary(description, "graphics/crash_particles.plist");
    _scene->registerOnGameActionManagerAndScheduler(burst);
    const eng::Size& size = getContentSize();
    // An offset in the character's own space, converted through world space to the layer. As a
    // child of the layer, the burst stays at the place of the crash while the creature moves on.
    const eng::Vec2 at = getMouthPosition() + eng::Vec2(0.2f * size.width, 0.5f * size.height);
    TerrainLayer* layer = _layer();
    burst->setPosition(layer->convertToNodeSpace(convertToWorldSpace(at)));
    burst->setScale(static_cast<float>(_canvasWidth) / 800.0f);
    // Turned to spray against the direction of flight.
    burst->setRotation(_bodyNode->getRotation() - 180.0f);
    layer->addChild(burst);
}

void Character::_collect() {
    // Only the animation is skipped here; the caller has already applied the item's effect.
    if (_collecting || _crashState != 0) return;
    _collecting = true;
    _setAnimation("collect", false);
}

void Character::startDiving() {
    if (_diving || _health <= 0) return;
    _collecting = false;
    _diving = true;
    // Diving breaks off a crash at once, including its standstill. State and collect flag are
    // reset by hand because the dive animation replaces the one whose end would do it.
    _crashState = 0;
    _setAnimation("dive", true);
    _stopSwooshSound();
    if (_airTime < 0.25f) _startSlideSound(true);
}

void Character::stopDiving() {
    if (!_diving) return;
    _diving = false;
    // An item may have been collected during the dive, so collect goes on; during a crash the
    // crash animation is left alone.
    if (_collecting) {
        _setAnimation("collect", true);
    } else if (_crashState == 0) {
        _setAnimation("idle", true);
    }
    // In the air the fly loop keeps playing; only on or near the ground does the slide sound
    // change.
    if (_airTime < 0.25f) _startSlideSound(false);
}

bool Character::trySwitchTerrainLayer() {
    if (_health <= 0) return false;
    TerrainLayer* from = _layer();
    TerrainLayer* to = _scene->getTerrainLayer(!_inForeground);
    const eng::Vec2 p = to->convertToNodeSpace(from->convertToWorldSpace(getPosition()));
    // Refused unless the creature's lower edge lies above the other layer's ground; otherwise it
    // would land inside the terrain.
    if (!(to->getHeightAtPositionX(p.x) < p.y - getContentSize().height * 0.5f)) return false;

    _inForeground = !_inForeground;
    // Has to be computed before the position changes. Attached fireflies move by the same amount
    // and keep their places around the creature: with a shift of (110, 40), one at (100, 50) goes
    // to (210, 90).
    const eng::Vec2 shift = p - getPosition();
    for (eng::Node* holder : _fireflies) {
        if (!holder->getParent()) continue;
        holder->retain();
        // No cleanup, so the holder's actions and the firefly's scheduled sparkles keep running in
        // the new layer.
        holder->removeFromParentAndCleanup(false);
        holder->setPosition(holder->getPosition() + shift);
        to->addChild(holder, 1);
        holder->release();
    }

    eng::PhysicsBody* body = getBody();
    // Read before the body is replaced, so that the new one can carry on at the same speed.
    const eng::Vec2 velocity = body ? body->getVelocity() : eng::Vec2(0, 0);
    const float oldScale = from->getScale();
    // Leaving the old layer drops that layer's reference, which could destroy the character before
    // the new layer takes it.
    retain();
    removeFromParentAndCleanup(false);
    setPosition(p);
    to->addChild(this);
    release();
    // Starts at the size seen before and eases to normal. Going from layer scale 1.0 to 0.8 starts
    // at 1.25, since 1.25 × 0.8 = 1.0.
    _bodyNode->setScale(to->getScale() > 0 ? oldScale / to->getScale() : 1.0f);
    kel::replaceAction(_bodyNode, 0, eng::EaseSineInOut::create(eng::ScaleTo::create(0.25f, 1.0f)));

    // The old body comes off before the node jumps, and a new one is made at the target with the
    // saved velocity.
    _physicsNode->setPhysicsBody(nullptr);
    _physicsNode->setPosition(p);
    _lastPosition = p;
    _createBody(velocity);
    to->updatePhysicsBody();
    _stopSwooshSound();
    return true;
}

// --- Fireflies ----------------------------------------------------------------------------------

int Character::getNumFireflies(bool unattachedOnly) const {
    if (!unattachedOnly) return static_cast<int>(_fireflies.size());
    // A holder without a parent is owned but not out flying, as by day.
    return static_cast<int>(std::count_if(_fireflies.begin(), _fireflies.end(),
                                          [](const eng::Node* holder) { return holder->getParent() == nullptr; }));
}

float Character::getFirefliesIntensity() const {
    // Light 0.2, pulse 1.05 and a darkening factor of 0.25 give 0.2 × 1.05 × 0.75 = 0.1575. The
    // result is 0 while the light node is at scale 0.
    return _lightNode->getScale() * _pulseNode->getScale() * (1.0f - _scene->getWorld()->getMidnightDarkeningFactor());
}

void Character::_addFirefly(bool now) {
    eng::Node* holder = eng::Node::create();
    // The list owns one reference per holder; _dismissFirefly or the destructor gives it back.
    holder->retain();
    _scene->registerOnGameActionManagerAndScheduler(holder);
    _fireflies.push_back(holder);
    World* world = _scene->getWorld();
    // By day the holder stays without a parent, and _updateFireflies attaches it in the evening.
    if (now && world && world->isNight()) {
        _attachFirefly(holder, 0, true);
        // Waits as long as the delayed flight does, so the light grows when the firefly sets off.
        runAction(eng::Sequence::create(eng::DelayTime::create(0.5f),
                                        eng::CallFunc::create([this] { _updateFirefliesIntensity(); })));
    }
    // Each new firefly redistributes the departures over the new total.
    _dismissTimes = dismissTimesFor(static_cast<int>(_fireflies.size()));
}

void Character::_attachFirefly(eng::Node* holder, int index, bool delayed) {
    const float w = static_cast<float>(_canvasWidth), h = static_cast<float>(_canvasHeight);
    const float cw = getContentSize().width;
    _layer()->addChild(holder, 1);
    // The holder needs its parent and position first, because the conversions into its space below
    // depend on both.
    holder->setPosition(getPosition());

    eng::Sprite* firefly = eng::Sprite::createWithSpriteFrameName("firefly_night");
    _scene->registerOnGameActionManagerAndScheduler(firefly);
    firefly->setTag(0);
    const float fw = firefly->getContentSize().width;
    firefly->setScale(fw > 0 ? 0.4f * cw / fw : 1.0f);
    // Fireflies beyond the last display slot share that slot as their starting point.
    const int slot = std::min(index, std::max(0, GameLogic::getMaxNumFireflies(false) - 1));
    // The display position is divided by the canvas scale to get canvas units; the firefly seems
    // to fly out of its icon.
    const eng::Vec2 hud = _scene->getHudFireflyViewPosition(slot) / _scene->getCanvasScaleFactor();
    firefly->setPosition(holder->convertToNodeSpace(hud));
    holder->addChild(firefly);

    auto randomCanvasPoint = [&] {
        return holder->convertToNodeSpace(eng::Vec2(static_cast<float>(eng::randomInt(0, _canvasWidth)),
                                                    static_cast<float>(eng::randomInt(0, _canvasHeight))));
    };
    eng::BezierConfig path;
    path.controlPoint1 = randomCanvasPoint();
    path.controlPoint2 = randomCanvasPoint();
    path.endPosition = eng::Vec2(eng::randomReal(-cw, cw), eng::randomReal(-cw, cw));
    (void)w;
    (void)h;
    eng::FiniteTimeAction* flight = eng::Sequence::create(eng::EaseSineInOut::create(eng::BezierTo::create(1.5f, path)),
                                                          eng::CallFunc::create([this, firefly] { _wander(firefly); }));
    // The flight ends by calling _wander, which keeps the firefly moving from then on.
    firefly->runAction(delayed ? eng::Sequence::create(eng::DelayTime::create(0.5f), flight) : flight);
    _scheduleSparkle(firefly);
}

void Character::_wander(eng::Node* firefly) {
    const float cw = getContentSize().width;
    eng::BezierConfig move;
    move.controlPoint1 = {eng::randomReal(-cw, cw), eng::randomReal(-cw, cw)};
    move.controlPoint2 = {eng::randomReal(-cw, cw), eng::randomReal(-cw, cw)};
    // The end lies between 0 and two body widths to the right of the holder, so fireflies tend to
    // fly ahead of the creature.
    move.endPosition = {eng::randomReal(0.0f, 2.0f * cw), eng::randomReal(-cw, cw)};
    // A relative move whose end lies around the holder: go there from the
    // current spot, then pick the next spot.
    move.endPosition -= firefly->getPosition();
    move.controlPoint1 -= firefly->getPosition();
    move.controlPoint2 -= firefly->getPosition();
    // Each move starts the next one from its closing callback, so the chain lasts as long as the
    // firefly runs actions. From (10, 5) to a spot at (40, -5) the move is (30, -10).
    firefly->runAction(
        eng::Sequence::create(eng::EaseSineInOut::create(eng::BezierBy::create(eng::randomReal(2.0f, 2.5f), move)),
                              eng::CallFunc::create([this, firefly] { _wander(firefly); })));
}

void Character::_scheduleSparkle(eng::Node* firefly) {
    firefly->scheduleOnce(
        [this, firefly](float) {
            eng::Node* holder = firefly->getParent();
            // Returning before the rescheduling ends the chain of sparkles once the firefly or its
            // holder has left the scene.
            if (!holder || !holder->getParent()) return;
            eng::Node* layer = holder->getParent();
            eng::Sprite* sparkle = eng::Sprite::createWithSpriteFrameName("firefly_night_particle");
            _scene->registerOnGameActionManagerAndScheduler(sparkle);
            // Placed in the layer instead of the holder, so sparkles stay behind as a trail.
            sparkle->setPosition(layer->convertToNodeSpace(holder->convertToWorldSpace(firefly->getPosition())));
            sparkle->setScale(eng::randomReal(2.0f, 3.0f) * firefly->getScale());
            sparkle->setOpacity(static_cast<std::uint8_t>(eng::randomInt(128, 255)));
            sparkle->setAnchorPoint({0.5f, 0.5f + eng::randomReal(-1.5f, 1.5f)});
            layer->addChild(sparkle);
            const float fall = 0.05f * static_cast<float>(_canvasHeight);
            // The drop starts after 0.2 to 0.4 seconds and takes 0.2, so it is over by the time
            // the fade ends at 0.6 and the sparkle removes itself.
            sparkle->runAction(eng::Sequence::create(
                eng::Spawn::create(
                    eng::FadeTo::create(0.6f, 0), eng::ScaleTo::create(0.6f, sparkle->getScale() * 0.25f),
                    eng::Sequence::create(eng::DelayTime::create(eng::randomReal(0.2f, 0.4f)),
                                          eng::EaseSineIn::create(eng::MoveBy::create(0.2f, {0, -fall})))),
                eng::RemoveSelf::create()));
            _scheduleSparkle(firefly);
        },
        eng::randomReal(0.0f, 0.1f), "sparkle");
}

void Character::_dismissFirefly() {
    if (_fireflies.empty()) return;
    const float w = static_cast<float>(_canvasWidth), h = static_cast<float>(_canvasHeight);
    // The longest-owned firefly goes first.
    eng::Node* holder = _fireflies.front();
    _fireflies.erase(_fireflies.begin());
    // Only an attached firefly flies away; one without a parent is just released.
    if (eng::Node* layer = holder->getParent()) {
        const float a = static_cast<float>(eng::randomInt(30, 150)) * PI / 180.0f;
        eng::BezierConfig path;
        path.controlPoint1 =
            layer->convertToNodeSpace({static_cast<float>(eng::randomInt(_canvasWidth / 2, _canvasWidth)),
                                       static_cast<float>(eng::randomInt(0, _canvasHeight))});
        path.controlPoint2 = layer->convertToNodeSpace({static_cast<float>(eng::randomInt(0, _canvasWidth)),
                                                        static_cast<float>(eng::randomInt(0, _canvasHeight))});
        // The end lies one canvas width from the centre, upwards at 30 to 150 degrees.
        path.endPosition = layer->convertToNodeSpace({w / 2 + std::cos(a) * w, h / 2 + std::sin(a) * w});
        holder->runAction(eng::Sequence::create(eng::EaseCubicInOut::create(eng::BezierTo::create(2.0f, path)),
                                                eng::RemoveSelf::create()));
    }
    // Gives up the list's reference; the layer keeps the holder alive until its flight ends and
    // removes it.
    holder->release();
    // The night's times stay as they were set when the fireflies came, so
    // the ones left go on leaving spread over the night; a new firefly sets
    // them anew.
    if (_fireflies.empty()) _addFirefly(false);
}

void Character::_updateFirefliesIntensity() {
    const int attached = static_cast<int>(_fireflies.size()) - getNumFireflies(true);
    // No firefly means no light; otherwise a base of 0.05 plus a share for each. With 2 per
    // firefly and three attached: 0.05 + 2 × 0.1 × 3 = 0.65.
    const float target =
        attached == 0 ? 0.0f : 0.05f + GameLogic::getIntensityPerFirefly(false) * 0.1f * static_cast<float>(attached);
    kel::replaceAction(_lightNode, 1, eng::EaseSineInOut::create(eng::ScaleTo::create(1.5f, target)));
}

void Character::_updateFireflies(float dt) {
    World* world = _scene->getWorld();
    // At 18 o'clock attaching is only marked and happens in a following frame. The branches
    // exclude each other, so one frame does one of these jobs.
    if (world->hasPassedTimeOfDayThisFrame(18)) {
        if (GameState::isTutorialCompleted(Tutorial::FIREFLIES) && !GameState::isTutorialCompleted(Tutorial::NIGHT))
            _scene->startTutorial(Tutorial::NIGHT);
        _attachPending = true;
    } else if (_attachPending) {
        for (std::size_t i = 0; i < _fireflies.size(); ++i) {
            // Fireflies that already have a parent are skipped, so none gets a second sprite.
            if (!_fireflies[i]->getParent()) _attachFirefly(_fireflies[i], static_cast<int>(i), false);
        }
        _updateFirefliesIntensity();
        SoundEngine::play("fireflies_attach");
        _attachPending = false;
    } else if (world->hasPassedTimeOfDayThisFrame(6)) {
        // The count is fixed beforehand because dismissing the last one adds a new one; looping
        // until the list is empty would never end. The 6 in the dismissal times is covered here,
        // as the night branch is not reached in this frame.
        const std::size_t owned = _fireflies.size();
        for (std::size_t i = 0; i < owned; ++i) _dismissFirefly();
        _playDismissSound();
        _updateFirefliesIntensity();
    } else if (world->isNight()) {
        for (eng::Node* holder : _fireflies) {
            // Holders trail the creature, closing dt × 8 of the gap per frame, about 13% at dt
            // 1/60.
            if (holder->getParent())
                holder->setPosition(holder->getPosition() + (getPosition() - holder->getPosition()) * dt * 8.0f);
        }
        // The last one leaving brings a new one, which sets the times anew:
        // walk a copy.
        const std::vector<float> times = _dismissTimes;
        for (float t : times) {
            if (world->hasPassedTimeOfDayThisFrame(t)) {
                _dismissFirefly();
                _playDismissSound();
                _updateFirefliesIntensity();
            }
        }
    }
}

void Character::onPauseGame() {
    // The sound's id is kept, so onUnpauseGame can fade the same loop back in; a swoosh is not
    // resumed.
    SoundEngine::fadeVolumeTo(_loopSound, 0, 1.0f);
    _stopSwooshSound();
}

void Character::onUnpauseGame() { SoundEngine::fadeVolumeTo(_loopSound, 1, 1.0f); }
