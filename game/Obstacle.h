#pragma once
// One sleeping animal on the track: "bear", "boar" or "wolf". A child of a
// terrain layer (TerrainLayer::TAG_OBSTACLE, z-order 1) showing a still
// sprite over its shadow, with a static circle sensor (ContactGroup::OBSTACLE)
// that is a child of the game scene.
// It snores in a loop whose volume follows its distance from the middle of
// the view. The first hit wakes it: the still sprite gives way to its
// skeleton, which plays its animation once while the container jumps aside,
// and the snoring gives way to the hit sound. Main thread only; its actions
// and callbacks run on the game scene's own action manager and scheduler.
// With the radar setting on, a wobbling pin in the HUD layer follows it on
// screen and waits at the right edge while it is still ahead; the pin lives
// on the engine's own clocks, like the HUD, and leaves with the obstacle.

#include <string>

#include "engine/scene/Node.h"

namespace eng {
class SkeletonAnimation;
class Sprite;
} // namespace eng

class RunHost;

class Obstacle : public eng::Node {
public:
    // Caches the skeletons of the set under "q<set>/spine_obstacle_<type>"
    // (the other sets' skeletons and atlas pages are dropped first).
    static void preload(int gfxSet);
    static std::string skeletonCacheKey(int gfxSet, const std::string& type);
    // The snoring's volume for an obstacle `offset` canvas widths left or
    // right of the middle of the view: 1 there, 0 from one width on.
    static float sleepVolume(float offset);
    // The radar pin's scale for an obstacle u screen widths right of two
    // thirds of the screen: 1 up to 0.33, shrinking to 0.33 at 1 and beyond.
    static float pinScale(float u);
    static Obstacle* create(RunHost* scene, const std::string& type);
    bool init(RunHost* scene, const std::string& type);

    const std::string& getType() const { return _type; }
    eng::Node* getPhysicsNode() const { return _physicsNode; }
    // True the first time, false afterwards.
    bool hit();
    bool isHit() const { return _hit; }
    bool isMirrored() const { return _mirrored; }
    eng::SkeletonAnimation* getSkeleton() const { return _skeleton; }
    eng::Sprite* getStillSprite() const { return _stillSprite; }
    int getSleepSound() const { return _sleepSound; }
    // The radar pin in the HUD layer, or null.
    eng::Node* getPin() const { return _pin; }

    void onPauseGame();
    void onUnpauseGame();
    void setColor(const eng::Color3B& color) override;

    // Use create().
    Obstacle() = default;

protected:
    ~Obstacle() override;

private:
    void _controlSleepSound();
    void _createPin();
    void _updatePinPosition();

    RunHost* _scene = nullptr; // the scene, not owned
    int _canvasWidth = 0, _canvasHeight = 0;
    std::string _type;
    eng::Node* _container = nullptr;
    eng::SkeletonAnimation* _skeleton = nullptr;
    eng::Sprite* _stillSprite = nullptr;
    bool _mirrored = false;
    int _sleepSound = -1;
    eng::Node* _pin = nullptr;         // retained; a child of the HUD layer
    eng::Node* _physicsNode = nullptr; // retained; a child of the scene
    bool _hit = false;
};
