#pragma once
// What the parts of a run (World, TerrainLayer, Character, Item, Obstacle)
// need of the scene that holds them: the canvas, the game clock, the season
// and graphics set, the camera, the HUD anchors, the tutorial triggers, the
// rules and the sibling parts. The game scene implements it; the parts keep
// a pointer to it and never own it, and it outlives them (they are nodes
// below the scene). Everything here is main thread only.
//
// The run's statistics, quests and tutorials of a contact do not go through
// here: the character hands them to the scene as contact records, which the
// scene handles after the physics step (see ContactRecord).

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "game/GameLogic.h"

namespace eng {
class Node;
}

class Character;
class TerrainLayer;
class World;

class RunHost : public GameLogic::Host {
public:
    // --- The canvas --------------------------------------------------------------------
    virtual int getCanvasWidth() const = 0;
    virtual int getCanvasHeight() const = 0;
    // SCREEN_WIDTH ÷ canvas width: canvas pixels to screen pixels.
    virtual float getCanvasScaleFactor() const = 0;

    // --- The game clock -------------------------------------------------------------------
    // Gives the node the run's own action manager and scheduler, which stop
    // with the simulation (pause, tutorials, the end of the slow motion).
    virtual void registerOnGameActionManagerAndScheduler(eng::Node* node) = 0;
    // Adds a node that carries a physics body where the run's physics world
    // steps it (the scene itself).
    virtual void addPhysicsNode(eng::Node* node) = 0;

    // --- Look and camera -----------------------------------------------------------------
    // "spring", "summer", "fall" or "winter".
    virtual const std::string& getSeason() const = 0;
    // The graphics set 1..4 whose textures and caches are loaded.
    virtual int getGfxSet() const = 0;
    // The world point shown at the canvas centre, and the world layers' scale.
    virtual const eng::Vec2& getCameraPosition() const = 0;
    virtual float getCameraZoom() const = 0;

    // --- The HUD --------------------------------------------------------------------------
    // The layer drawn at screen resolution over the canvas; its nodes run on
    // the engine's own clocks, which go on while the run stands still.
    virtual eng::Node* getHudLayer() const = 0;
    // World position of the HUD's firefly slot `index` (screen pixels).
    virtual eng::Vec2 getHudFireflyViewPosition(int index) const = 0;
    // A text drifting over the game world: the text with its unit beside it
    // at half the size, `fontSize` canvas pixels high, on the game clock. It
    // turns towards the viewer and brightens as it passes the canvas centre;
    // once done(view) is true it rises, fades and removes itself. The view is
    // autoreleased and has no parent: the caller places and adds it.
    using FloatingTextDone = std::function<bool(eng::Node* view)>;
    virtual eng::Node* createFloatingTextView(const std::string& text, const std::string& unit, float fontSize,
                                              FloatingTextDone done) = 0;

    // --- Tutorials and rules --------------------------------------------------------------
    // Starts the tutorial `id` (a Tutorial constant).
    virtual void startTutorial(int id) = 0;
    // The run's rules, owned by the scene.
    virtual GameLogic* getLogic() const = 0;
    // The quests changed (a distance, height or flight the character reported).
    virtual void updateLogicQuests() = 0;

    // --- The sibling parts ----------------------------------------------------------------
    virtual World* getWorld() const = 0;
    virtual TerrainLayer* getTerrainLayer(bool foreground) const = 0;
    virtual Character* getCharacter() const = 0;
    // Replaces the ground body by an edge chain through the points (layer
    // coordinates of the character's layer).
    virtual void updateTerrainPhysicsBody(const std::vector<eng::Vec2>& points) = 0;
};
