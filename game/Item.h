#pragma once
// One collectible on the track: "firefly", "life" or "berry". A child of a
// terrain layer (TerrainLayer::TAG_ITEM, z-order 2) with a bobbing sprite and
// a static sensor body (ContactGroup::ITEM) that is a child of the game
// scene. Collecting plays the collect flight: a firefly flies up into the
// HUD, a life or berry is swallowed by the creature. The node stays on the
// layer until the terrain drops it. Main thread only.

#include <map>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace eng {
class Sprite;
}

class RunHost;

class Item : public eng::Node {
public:
    // Builds and caches the firefly animation ("animation_firefly").
    static void preload(int gfxSet);
    static Item* create(RunHost* scene, const std::string& type);
    bool init(RunHost* scene, const std::string& type);

    const std::string& getType() const { return _type; }
    eng::Node* getPhysicsNode() const { return _physicsNode; }
    bool isCollected() const { return _collected; }
    eng::Node* getContainer() const { return _container.get(); }
    // False when already collected; otherwise starts the collect effect.
    bool collect();
    // Swallow time for a creature at `speed` units per second on a canvas
    // `canvasWidth` wide.
    static float swallowTime(float speed, int canvasWidth);

    void setColor(const eng::Color3B& color) override;

    // Use create().
    Item() = default;

protected:
    ~Item() override;

private:
    void _collectFirefly();
    void _collectFood();
    // Plays prefix + a variant in 0..count−1 other than the type's last one.
    void _playCollectSound(const std::string& prefix, int count);

    // The variant of the last collect sound per type ("firefly", "berry",
    // "life"; −1 before the first), so that no variant plays twice in a row.
    static std::map<std::string, int> _lastSoundIndices;

    RunHost* _scene = nullptr; // the scene, not owned
    int _canvasWidth = 0, _canvasHeight = 0;
    std::string _type;
    // Retained: once collected it flies on outside the item, and the item
    // may be asked for it until the item itself goes.
    eng::RefPtr<eng::Node> _container;
    eng::Sprite* _sprite = nullptr;
    eng::Node* _physicsNode = nullptr; // retained; a child of the scene
    bool _collected = false;
};
