#pragma once
// The backdrop of a run and its clock: the time of day (a full day in 90 s),
// the sun and moon, the night's darkness and darkening overlay with the
// fireflies' light cut out of it, the scrolling clouds and mountains, and
// the season's music, which follows the clock (one day is DAY_LENGTH seconds
// of music), and the looping ambient sounds of day, night and winter.
// Works in canvas coordinates (canvas width × height). The world's own
// actions (the music fading on pause) run on the engine's action manager,
// so they go on while the run stands still. Main thread only.

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/scene/Node.h"
#include "game/TerrainStrip.h"

namespace eng {
class Sprite;
}
namespace kel {
class ShaderEffect;
}

class RunHost;

class World : public eng::Node {
public:
    static constexpr float DAY_LENGTH = 90.0f;
    static constexpr float START_TIME = 8.5f;

    static World* create(RunHost* scene);
    bool init(RunHost* scene);

    // Advances the clock by dt seconds of game time and updates the backdrop.
    void update(float dt) override;

    float getTimeOfDay() const { return _timeOfDay; }
    bool isNight() const { return _timeOfDay >= 18.0f || _timeOfDay < 6.0f; }
    bool isDay() const { return !isNight(); }
    // For hour 0: the clock wrapped past midnight in this update; otherwise
    // previous time < hour ≤ time.
    bool hasPassedTimeOfDayThisFrame(float hour) const { return hasPassed(_previousTime, _timeOfDay, hour); }
    void setTimeFrozen(bool frozen) { _timeFrozen = frozen; }
    bool isTimeFrozen() const { return _timeFrozen; }
    int getCountNights() const { return _countNights; }
    eng::Vec2 getSunPosition() const;
    float getSunIntensity() const { return _sunIntensity; }
    float getDarkeningIntensity() const { return _darkeningIntensity; }
    const eng::Color3B& getDarkeningColor() const { return _darkeningColor; }
    float getMidnightDarkeningFactor() const { return midnightFactor(_timeOfDay); }

    void onChangeSeason();
    // The music fades out in 0.5 s and pauses; unpausing resumes it at the
    // clock's place and fades it in.
    void onPauseGame();
    void onUnpauseGame();
    // The ambient sound fades out.
    void onEndGame();
    void onEnter() override;
    // Draws the backdrop only above the hills' lowest point in each of
    // BACKDROP_BANDS bands of the canvas's width: their opaque ground hides
    // the rest (the world's drawing once per band, clipped).
    static constexpr int BACKDROP_BANDS = 8;
    void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, std::uint32_t parentFlags) override;
    // For tests: whether the backdrop is clipped behind the hills (it is by
    // default).
    void setClipsBehindHills(bool clips) { _clipsBehindHills = clips; }
    // For tests: of the bands of the last drawing, how many were clipped.
    int getClippedBands() const { return _clippedBands; }

    // Seconds into the music track for the time of day t (hours).
    static float musicPositionFor(float t, bool intro);
    int getAmbientSound() const { return _ambientSound; }
    bool isIntro() const { return _intro; }

    // For tests: sets the clock (previous time too).
    void setTimeOfDay(float hours) { _timeOfDay = _previousTime = hours; }

    // --- The clock's arithmetic ------------------------------------------------------
    static bool hasPassed(float previous, float now, float hour);
    // Rises from 0 to 1 over the last 0.2 h before midnight and falls back
    // over the first 0.2 h after it.
    static float midnightFactor(float t);
    // Darkness d at time t (0 at noon, 1 at night).
    static float darknessAt(float t, bool nightTutorialPending);
    // How dark the night overlay is for darkness d.
    static float darkeningIntensityFor(float darkness);
    // The backdrop tint.
    static eng::Color3B darkeningColorFor(float t, float darkeningIntensity, float midnight, bool winter,
                                          bool nightTutorialPending);
    // The sun's position on a canvas of w × h at time t.
    static eng::Vec2 sunPositionAt(float t, int w, int h);

    // Use create().
    World() = default;

protected:
    ~World() override;

private:
    void _startMusic();
    void _updateMusicPosition();
    // Fades the ambient sound out and "ambient_" + name in.
    void _startAmbientSound(const std::string& name);
    void _updateSounds();
    void _addNearMountains();
    void _updateClouds(eng::Sprite* first, eng::Sprite* second, float speed, float dt);
    void _updateDarkening();

    RunHost* _scene = nullptr; // the scene, not owned
    int _canvasWidth = 0, _canvasHeight = 0;
    eng::Sprite* _sky = nullptr;
    eng::Sprite* _sun = nullptr;
    eng::Sprite* _moon = nullptr;
    eng::Sprite* _farMountains = nullptr;
    eng::Sprite* _farClouds1 = nullptr;
    eng::Sprite* _farClouds2 = nullptr;
    eng::Sprite* _nearClouds1 = nullptr;
    eng::Sprite* _nearClouds2 = nullptr;
    eng::Node* _horizon = nullptr;
    eng::Node* _nearMountains = nullptr;
    eng::Sprite* _darkening = nullptr;
    kel::ShaderEffect* _darkeningEffect = nullptr; // retained
    float _farMountainsBottom = 0;

    float _timeOfDay = START_TIME;
    float _previousTime = START_TIME;
    bool _timeFrozen = false;
    bool _clipsBehindHills = true;
    int _clippedBands = 0;
    // The clip's band edges (set once for the canvas) and the bands' tops and
    // the strips' spans (kept so that drawing allocates nothing).
    std::vector<float> _bandEdges, _bandTops;
    std::vector<TerrainStrip::Span> _stripSpans[2];
    bool _nightTutorialPending = true;
    int _countNights = -1;
    float _sunIntensity = 1;
    float _darkeningIntensity = 0;
    eng::Color3B _darkeningColor;
    int _lastNearMountain = -1;
    bool _seasonSwitched = false;
    bool _intro = true;
    int _ambientSound = -1;
    eng::Node* _musicVolumeNode = nullptr; // child; its scale is the music volume
    // The world whose music plays: a world going away stops only its own.
    static World* _musicOwner;
};
