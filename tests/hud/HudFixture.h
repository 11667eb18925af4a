#pragma once
// The run of the HUD tests: RunTest with the English texts loaded, the
// player's fingers and keys going through the shell's input mapping into the
// application's real event dispatcher, and buttons pressed by their
// automation names the way the shell's script presses them.

#include "run/RunFixture.h"

#include <memory>
#include <string>

#include "app/Locale.h"
#include "core/GameState.h"
#include "engine/event/Event.h"
#include "engine/platform/View.h"
#include "game/Hud.h"
#include "game/PausePopup.h"
#include "shell/UiAutomation.h"

class HudTest : public RunTest {
protected:
    // Fingers keyed by the tests' own sources.
    static constexpr int FIRST = 1, SECOND = 2;

    void SetUp() override {
        RunTest::SetUp();
        Locale::load("en");
        eng::Application& app = eng::Application::getInstance();
        _input = std::make_unique<shell::InputMapper>(app.getEventDispatcher(), *app.getView());
    }

    // The save's tutorial flags, one character per tutorial ("10000000": only
    // the dive is learnt).
    static void setTutorials(const std::string& flags) {
        for (int i = 0; i < GameState::NUM_TUTORIALS; ++i) {
            GameState::setTutorialCompleted(i, flags.at(static_cast<std::size_t>(i)) == '1');
        }
    }

    // A finger at (x, y), fractions of the screen from the lower left.
    void fingerDown(int source, float x, float y) {
        _input->fingerDown(source, {x * static_cast<float>(SCREEN_WIDTH), y * static_cast<float>(SCREEN_HEIGHT)});
    }
    void fingerUp(int source) { _input->fingerUp(source); }
    // The back key pressed and released.
    void back() {
        _input->key(eng::KeyCode::BACK, true);
        _input->key(eng::KeyCode::BACK, false);
    }

    static shell::UiAutomation automation() {
        eng::Application& app = eng::Application::getInstance();
        return shell::UiAutomation(app.getRunningScene(), *app.getView(), nullptr, app.getEventDispatcher());
    }

    // Taps the button of that automation name as the script's press does:
    // down at its centre, one frame held, up. Returns why it could not be
    // pressed, or READY when it was.
    shell::UiAutomation::PressStatus press(const std::string& name) {
        const shell::UiAutomation::Press found = automation().findPress(name, _input->getNextTouchId());
        if (found.status != shell::UiAutomation::PressStatus::READY) return found.status;
        const eng::Size window = eng::Application::getInstance().getView()->getFrameSize();
        _input->handle(shell::pressFingerEvent(true, found.point, window));
        step(1);
        _input->handle(shell::pressFingerEvent(false, found.point, window));
        return found.status;
    }
};
