#pragma once
// One sleeping animal on the track: "bear", "boar" or "wolf". A child of a
// terrain layer (tag 1, z-order 1) showing a still sprite over its shadow,
// with a static circle sensor (group 2) that is a child of the game scene.
// The first hit wakes it: the container jumps aside (the wake-up animation
// comes with the skeletal animation engine). Main thread only.

#include <string>

#include "engine/scene/Node.h"

namespace eng {
class Sprite;
}

class GameScene;

class Obstacle : public eng::Node {
public:
    static constexpr int GROUP = 2;

    // Caches the obstacles' skeletons of the set (with the skeletal
    // animation engine).
    static void preload(int gfxSet);
    static Obstacle* create(GameScene* scene, const std::string& type);
    bool init(GameScene* scene, const std::string& type);

    const std::string& getType() const { return _type; }
    eng::Node* getPhysicsNode() const { return _physicsNode; }
    // True the first time, false afterwards.
    bool hit();
    bool isHit() const { return _hit; }

    void onPauseGame();
    void onUnpauseGame();
    void setColor(const eng::Color3B& color) override;

    // Use create().
    Obstacle() = default;

protected:
    ~Obstacle() override;

private:
    GameScene* _scene = nullptr;
    int _canvasWidth = 0, _canvasHeight = 0;
    std::string _type;
    eng::Node* _container = nullptr;
    eng::Sprite* _stillSprite = nullptr;
    eng::Node* _physicsNode = nullptr; // retained; a child of the scene
    bool _hit = false;
};
