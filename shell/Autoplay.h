#pragma once
// The automatic player of --autoplay. It plays through the same touch
// events a player makes: a finger held on the left half of the screen dives,
// a tap on the right half switches the layer. It reads the running game
// scene each frame, as a player reads the screen.
//
// In the menu it starts the next run as a player would, by pressing buttons
// through their automation names: it closes the ads popup once it can be
// closed ("ads.close") or the rating popup ("rating.close"), then presses
// "menu.play". At the end of a run it pays for the continue offer with
// berries when it has enough ("continue.berries"), otherwise it lets the
// countdown run out, and once the results have counted it presses
// "results.restart". Without a way to press buttons it leaves the menus and
// the end of a run alone.
//
// With a time to give up it plays to lose that many seconds into a run
// (counted while the run is not paused), as a player who has given up: it no
// longer dives on the ground, it switches to the layer of the nearest
// sleeping animal ahead and runs into it, and in the air it takes the way
// that ends in an animal, else one that ends in a crash. It plays through the
// same touches; nothing else brings the run's end on.
//
// A tutorial that freezes the run is answered as a player answers it: the
// finger comes off, and once "tap to continue" shows fully it taps where the
// tutorial points (the left half for the dive, the right half for the layer
// switch, anywhere for the others).
//
// How it plays: on the ground it holds the dive while the ground ahead falls
// away and lets go where it rises, so that it gathers speed in the valleys
// and flies off the crests. In the air it looks ahead: it predicts the
// flight for a few ways of holding and letting go (and, where the creature
// is above the other layer's ground, for switching to it) up to the landing
// and picks the one that lands without a crash, clear of sleeping animals,
// and fastest. A crash costs health and all speed; an animal costs more.
//
// Units: the layer coordinates of the run (canvas pixels before the camera
// transform), seconds; main thread only.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/Types.h"

class GameScene;
class TerrainLayer;

namespace shell {

class InputMapper;

class Autoplay {
public:
    // Presses the button of that automation name when it can be pressed now
    // (a tap through the real touch path); false when it cannot.
    using Presser = std::function<bool(const std::string& name)>;

    // giveUpAfter: seconds into each run after which it plays to lose; 0
    // never.
    explicit Autoplay(InputMapper& input, Presser press = {}, double giveUpAfter = 0)
        : _input(input), _press(std::move(press)), _giveUpAfter(giveUpAfter) {}

    // Decides for this frame (called before the frame runs).
    void onFrame();

    // --- The flight model ------------------------------------------------------------
    // What the creature's motion obeys, per frame of `dt` seconds: gravity,
    // the dive's extra downward pull, the least speed to the right, its
    // circle's radius and the canvas width (landings faster than 0.4 of it
    // at more than 60° to the ground crash).
    struct Model {
        float gravity = 0;       // units/s², negative: down
        float dive = 0;          // units/s², negative: down
        float minSpeedX = 0;     // units/s
        float radius = 0;        // units
        float canvasWidth = 0;   // units
        float obstacleReach = 0; // an animal's circle radius plus the creature's
        float dt = 1.0f / 60;
    };
    struct State {
        eng::Vec2 position, velocity;
        float rotation = 0; // the body's, degrees clockwise
    };
    // A ground polyline (sorted by x) and the sleeping animals' centres on it.
    struct Ground {
        const std::vector<eng::Vec2>* points = nullptr;
        std::vector<eng::Vec2> obstacles;

        float heightAt(float x) const;
        // The slope dy/dx of the segment under x.
        float slopeAt(float x) const;
        // x of the first crest (a point after which the ground stops rising)
        // at or after x; the last point's x when there is none.
        float nextCrestAfter(float x) const;
        // An animal between the two x (inclusive of its reach).
        bool obstacleBetween(float x0, float x1, float reach) const;
    };
    // Holding: dive in frames [0, switchFrame) when `firstDive`, else from
    // switchFrame on.
    struct Policy {
        bool firstDive = false;
        int switchFrame = 1 << 20;
        bool divesAt(int frame) const { return (frame < switchFrame) == firstDive; }
    };
    struct Outcome {
        bool landed = false; // within the look-ahead
        bool crash = false;
        bool obstacle = false; // an animal in the air or on the ground before the next crest
        int frames = 0;        // to the landing
        float landingX = 0;
        float speedAlongGround = 0; // after landing (0 after a crash)
    };
    // The flight from `state` until it touches `ground` or `maxFrames` pass.
    static Outcome predict(const Ground& ground, const Model& model, State state, const Policy& policy, int maxFrames);
    // Higher is better: no animal, no crash, then speed.
    static float score(const Outcome& outcome, const Model& model);
    // The dive on the ground: hold while the ground just ahead falls.
    static bool wantsDiveOnGround(const Ground& ground, const State& state, const Model& model);

private:
    // The finger of the layer-switch taps (the dive has its own).
    static constexpr int SOURCE_TAP = -6;

    // Frames between two presses in the menu, so that one press has ended
    // and the screen answered it before the next.
    static constexpr int PRESS_COOLDOWN = 15;

    // What the automatic player reads of the run in a frame.
    struct View {
        TerrainLayer* layer = nullptr; // the creature's
        TerrainLayer* other = nullptr;
        Model model;
        State state;
        Ground ground; // the creature's layer
        bool inAir = false;
        eng::Vec2 onOther; // the creature's place in the other layer
        bool canSwitch = false;
    };
    // False when the run has nothing to play on yet.
    static bool _read(GameScene& scene, View& view);
    // Whether to dive this frame, and whether to tap for the other layer: to
    // go far, or to lose once it has given up.
    bool _decide(GameScene& scene, bool& tap);
    bool _decideToLose(GameScene& scene, bool& tap);
    void _answerTutorial(const GameScene& scene);
    // Puts the dive finger down on the left half or lifts it.
    void _hold(bool dive);
    void _tap();
    // Presses the first of the names that can be pressed now, then waits
    // PRESS_COOLDOWN frames.
    void _pressFirst(std::initializer_list<const char*> names);
    void _playMenu();
    // The continue offer and the results of a run that is over.
    void _playEndOfRun(GameScene& scene);
    // Seconds the run has been played, counted from its first frame.
    void _countRunTime(GameScene* scene);
    bool _hasGivenUp() const { return _giveUpAfter > 0 && _runTime >= _giveUpAfter; }

    InputMapper& _input;
    Presser _press;
    double _giveUpAfter = 0;
    const GameScene* _run = nullptr; // the run _runTime counts; never dereferenced
    double _runTime = 0;
    bool _holding = false;
    int _tapCooldown = 0;
    int _pressCooldown = 0;
};

} // namespace shell
