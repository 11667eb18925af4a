#pragma once
// The player's creature: a circle body that slides and flies over the ground
// of its terrain layer, the run's statistics (passed distance, height,
// farthest flight), the dive force while the player holds a touch, contacts
// with the ground, obstacles and items, health with regeneration, armour and
// dodging, the switch between the two layers, and the fireflies it carries
// that light the night.
//
// Units: positions in the coordinates of the character's terrain layer
// (which the physics world shares); distances in metres of canvas width ×
// 0.05; times of day in hours. Main thread only; its actions and schedules run
// on the game scene's own action manager and scheduler.

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"
#include "game/ContactRecord.h"

namespace eng {
class PhysicsBody;
class SkeletonAnimation;
} // namespace eng

class RunHost;
class TerrainLayer;

class Character : public eng::Node {
public:
    // Caches the character's skeleton of the set under "q<set>/spine_character"
    // (the other sets' skeletons and atlas pages are dropped first) and the
    // crash particle description under "crash_particles".
    static void preload(int gfxSet);
    static std::string skeletonCacheKey(int gfxSet);
    static Character* create(RunHost* scene);
    bool init(RunHost* scene);

    void update(float dt) override;

    void startDiving();
    void stopDiving();
    bool isDiving() const { return _diving; }
    bool trySwitchTerrainLayer();
    // phase: 0 begin, 1 pre-solve, 2 post-solve, 3 separate; other: the body
    // that is not the character's. Non-zero lets the bodies collide. Applies
    // the character's own effects at once; an animal hit or an item collected
    // adds its record to `records`, for the scene to handle after the step.
    int handlePhysicsContact(int phase, eng::PhysicsBody* other, std::vector<ContactRecord>& records);

    int getHealth() const { return _health; }
    void setHealth(int health) { _health = health; }
    void refillHealth();
    bool isInForeground() const { return _inForeground; }
    float getPassedDistanceInMeters() const { return _passedDistance; }
    void setPassedDistanceInMeters(float meters) { _passedDistance = meters; }
    float getHeightInMeters() const { return _height; }
    float getHighestHeightInMeters() const { return _highestHeight; }
    float getFarthestFlightInMeters() const { return _farthestFlight; }
    eng::Node* getPhysicsNode() const { return _physicsNode; }
    eng::PhysicsBody* getBody() const;
    eng::Vec2 getMouthPosition() const;
    // false: fireflies owned; true: owned and not attached (no parent).
    int getNumFireflies(bool unattachedOnly) const;
    float getFirefliesIntensity() const;
    int getCrashState() const { return _crashState; }
    bool isCollecting() const { return _collecting; }
    eng::SkeletonAnimation* getSkeleton() const { return _skeleton; }
    eng::Node* getBodyNode() const { return _bodyNode; }
    // The sound ids of the slide or fly loop and of the swoosh (−1: none).
    int getLoopSound() const { return _loopSound; }
    int getSwooshSound() const { return _swooshSound; }
    const std::vector<float>& getDismissTimes() const { return _dismissTimes; }

    void setColor(const eng::Color3B& color) override;
    void onPauseGame();
    void onUnpauseGame();

    // --- Health rules -----------------------------------------------------------------
    // Damage of an obstacle hit after `distance` metres with `armor` percent.
    static int obstacleDamage(float distance, float armor);
    // Damage of a crash landing with `armor` percent.
    static int crashDamage(float armor);
    // Health after a loss: below 1 is 0.
    static int applyDamage(int health, int damage);
    // The night's dismiss times (hours) for `owned` fireflies.
    static std::vector<float> dismissTimesFor(int owned);

    // Use create().
    Character() = default;

protected:
    ~Character() override;

    // The skeleton's name of a logical animation ("idle", "dive", "crash",
    // "collect"); the name itself when it has none.
    static const std::string& animationName(const std::string& logical);

private:
    void _setAnimation(const std::string& logical, bool loop);
    void _onAnimationComplete(const std::string& animation);
    // "dive" while diving, else "idle", looped.
    void _resumeMotionAnimation();
    // Fades the loop out (stopping it) and starts `name` looped, fading in
    // over `fadeIn` seconds.
    void _switchLoopSound(const std::string& name, float fadeIn);
    // The slide loop for the dive state; flips that loop's variant.
    void _startSlideSound(bool diving);
    void _stopSwooshSound();
    void _landingSounds(const eng::Vec2& v);
    void _playHitSound();
    void _playDismissSound();
    void _createCrashParticles();
    void _createBody(const eng::Vec2& velocity);
    void _crash();
    void _collect();
    void _addFirefly(bool now);
    void _attachFirefly(eng::Node* holder, int index, bool delayed);
    void _wander(eng::Node* firefly);
    void _scheduleSparkle(eng::Node* firefly);
    void _dismissFirefly();
    void _updateFirefliesIntensity();
    void _updateFireflies(float dt);
    void _updateQuests(float dx);
    TerrainLayer* _layer() const;

    RunHost* _scene = nullptr; // the scene, not owned
    int _canvasWidth = 0, _canvasHeight = 0;
    float _diveForce = 0;
    float _regenerationInterval = 0;
    float _regenerationTimer = 0;
    bool _attachPending = false;
    eng::Node* _bodyNode = nullptr;
    eng::SkeletonAnimation* _skeleton = nullptr; // child of the body node
    eng::Node* _physicsNode = nullptr;           // retained; a child of the scene
    int _health = 0;
    bool _inForeground = true;
    bool _diving = false;
    bool _collecting = false;
    int _crashState = 0;
    eng::Vec2 _lastPosition{0, 0};
    float _passedDistance = 0;
    float _height = 0;
    int _lastReportedDistance = 0;
    float _highestHeight = 0;
    float _currentFlight = 0;
    float _farthestFlight = 0;
    std::vector<eng::Node*> _fireflies; // retained holders
    std::vector<float> _dismissTimes;
    eng::Node* _lightNode = nullptr;
    eng::Node* _pulseNode = nullptr;
    eng::Vec2 _landingVelocity{0, 0};
    int _framesSinceLanding = 0;
    float _airTime = 0;
    int _loopSound = -1;
    int _slideVariant = 0, _diveSlideVariant = 0;
    int _swooshSound = -1;
    int _lastDismissSound = -1;
};
