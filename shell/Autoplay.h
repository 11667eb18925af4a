#pragma once
// The automatic player of --autoplay: it holds the dive (a finger on the left
// half of the screen, through the same input path as a player's) while the
// ground ahead of the creature falls away, and lets go before the crests so
// that it flies off them. It reads the running game scene each frame and
// does nothing outside a run.

class TerrainLayer;

namespace shell {

class InputMapper;

class Autoplay {
public:
    explicit Autoplay(InputMapper& input) : _input(input) {}

    // Decides for this frame (called before the frame runs).
    void onFrame();

    // The decision for a creature at height y above the ground at its x, with
    // the ground's slope ahead (dy/dx, negative downhill) and its velocity.
    static bool wantsDive(float heightAboveGround, float slopeAhead, float vx, float vy, float canvasWidth);

    // An obstacle on the layer from a little behind x to 0.6 canvas widths
    // ahead of it.
    static bool obstacleAhead(const TerrainLayer& layer, float x, float canvasWidth);

private:
    // The finger of the layer-switch taps (the dive has its own).
    static constexpr int SOURCE_TAP = -6;

    InputMapper& _input;
    bool _holding = false;
    int _tapCooldown = 0;
};

} // namespace shell
