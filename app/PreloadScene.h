#pragma once
// The loading scene: shows the splash screen, initialises the player state
// and the services after 0.2 s, loads the menu and the run's graphics, and
// keeps the splash up for at least two seconds from its creation before it
// hands over to the menu (or, while no graphics quality was chosen, to the
// graphics-quality test run, which ends in the menu). The two seconds are
// on kel::Settings' clock: the wall clock, or game time in fixed-step runs.

#include "engine/scene/Scene.h"

class PreloadScene : public eng::Scene {
public:
    // Seconds the splash stays up at least, and the wait before loading (so
    // that the splash is drawn before the loading step blocks the thread).
    static constexpr double MINIMUM_SPLASH_SECONDS = 2.0;
    static constexpr float LOADING_DELAY = 0.2f;

    static PreloadScene* create();
    bool init() override;

    // A new node holding the splash screen, meant to cover the whole screen
    // above everything else of the scene that adds it.
    static eng::Node* createLoadingLayer();

private:
    // Seconds on kel::Settings' clock; tests replace the clock by overriding
    // it.
    virtual double _now() const;

    void _load();
    // The scene that follows the splash: the menu, or an empty scene when
    // there is no renderer.
    eng::Scene* _createNextScene() const;

    double _startTime = 0;
};
