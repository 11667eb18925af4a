// A game controller in the whole game, headless and in fixed steps: a virtual
// pad of SDL's (SDL_JoystickAttachVirtualEx, SDL 2.24 on) is plugged in at
// the splash; it walks the ads popup and the menu with the highlight (d-pad
// and stick), opens and closes the settings, starts a run, dives with A,
// pauses with Start and resumes from the pause popup; pulled out mid-run it
// pauses the run, and plugged in again it takes over where it left. The
// walk's geometry is tested on its own below.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/app/Application.h"
#include "game/Character.h"
#include "game/GameScene.h"
#include "menu/MenuScene.h"
#include "services/AdsPopup.h"
#include "shell/GameControllers.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/UiAutomation.h"
#include "shell/overlay/Overlay.h"
#include "support/TestEnv.h"

namespace {

using shell::GameControllers;
using shell::UiAutomation;
using Status = UiAutomation::PressStatus;

// A pad that exists only in SDL: its buttons and stick are set by the test.
class VirtualPad {
public:
    bool plugIn() {
#if SDL_VERSION_ATLEAST(2, 24, 0)
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Velmora test pad";
        _index = SDL_JoystickAttachVirtualEx(&desc);
        if (_index < 0) return false;
        _joystick = SDL_JoystickOpen(_index);
        return _joystick != nullptr;
#else
        return false;
#endif
    }
    void unplug() {
        if (!_joystick) return;
        SDL_JoystickClose(_joystick);
        _joystick = nullptr;
        SDL_JoystickDetachVirtual(_index);
    }
    // SDL's automatic mapping of a virtual pad numbers its buttons and axes
    // as the game-controller API does.
    void button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(_joystick, button, down ? 1 : 0);
    }
    void stick(Sint16 x, Sint16 y) {
        SDL_JoystickSetVirtualAxis(_joystick, SDL_CONTROLLER_AXIS_LEFTX, x);
        SDL_JoystickSetVirtualAxis(_joystick, SDL_CONTROLLER_AXIS_LEFTY, y);
    }

private:
    int _index = -1;
    SDL_Joystick* _joystick = nullptr;
};

// The steps of a player with a pad, one at a time: each step runs at the
// start of a frame until it says it is done.
struct Step {
    std::string what;
    std::function<bool()> run;
};

TEST(ControllerProgram, APadWalksTheMenusPlaysARunAndPausesItWhenUnplugged) {
#if !SDL_VERSION_ATLEAST(2, 24, 0)
    GTEST_SKIP() << "velmora-test-skipped: this SDL has no virtual joysticks (SDL_JoystickAttachVirtualEx came "
                    "with 2.24)";
#endif
    // A player who has done the tutorials: the run dives at once.
    const std::string dir = testing_support::tempDir("controller");
    std::ofstream(dir + "plain.txt") << "tutorials=\"11111111\"\n";
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    ASSERT_EQ(std::system((std::string(bin ? bin : ".") + "/velmora-save encrypt " + dir + "plain.txt " + dir +
                           "com.velmora.game.gmdat.x")
                              .c_str()),
              0);
    std::string error;
    auto options = shell::parseOptions({"--headless", "--fixed-dt", "0.0166667", "--frames", "4000", "--seed", "3",
                                        "--size", "640x360", "--data-dir", dir},
                                       error);
    ASSERT_TRUE(options) << error;

    VirtualPad pad;
    std::vector<Step> steps;
    std::size_t current = 0;
    std::vector<std::string> walked; // the highlighted buttons, each change once
    bool dived = false;
    shell::Runner runner(*options);
    AppDelegate delegate; // goes first at the end, as in main()

    auto controllers = [&] { return runner.getControllers(); };
    auto highlighted = [&] { return controllers() ? controllers()->getHighlighted() : std::string(); };
    auto menu = [] { return dynamic_cast<MenuScene*>(eng::Application::getInstance().getRunningScene()); };
    auto run = [] { return dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene()); };
    auto ready = [&](const std::string& name) {
        return runner.getUiAutomation().findPress(name, 0).status == Status::READY;
    };
    // A button pressed for one frame, then let go.
    auto tap = [&](SDL_GameControllerButton button, const std::string& what) {
        steps.push_back({what, [&pad, button] {
                             pad.button(button, true);
                             return true;
                         }});
        steps.push_back({what + " (let go)", [&pad, button] {
                             pad.button(button, false);
                             return true;
                         }});
    };
    auto waitFor = [&](const std::string& what, std::function<bool()> condition) {
        steps.push_back({what, std::move(condition)});
    };
    // Moves the highlight with the d-pad until it is on `name`.
    auto walkTo = [&](const std::string& name, SDL_GameControllerButton direction) {
        for (int i = 0; i < 4; ++i) {
            steps.push_back({"walk to " + name, [&, name, direction] {
                                 if (highlighted() != name) pad.button(direction, true);
                                 return true;
                             }});
            steps.push_back({"walk to " + name + " (let go)", [&pad, direction] {
                                 pad.button(direction, false);
                                 return true;
                             }});
        }
        waitFor("the highlight on " + name, [&, name] { return highlighted() == name; });
    };

    waitFor("the pad plugged in", [&] { return pad.plugIn(); });
    waitFor("the ads popup closable",
            [&] { return menu() && menu()->getAdsPopup()->isShowing() && ready("ads.close"); });
    waitFor("a highlight in the ads popup", [&] { return !highlighted().empty(); });
    walkTo("ads.close", SDL_CONTROLLER_BUTTON_DPAD_UP);
    tap(SDL_CONTROLLER_BUTTON_A, "close the ads popup");
    waitFor("the main menu", [&] { return !menu()->getAdsPopup()->isShowing() && ready("menu.play"); });
    waitFor("the walk starting on play", [&] { return highlighted() == "menu.play"; });
    walkTo("menu.shop", SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    // A picture of the highlight for a person to look at.
    steps.push_back({"a picture of the highlight", [&] {
                         const std::string screens = std::string(bin ? bin : ".") + "/run-screens";
                         std::filesystem::create_directories(screens);
                         runner.requestScreenshot(screens + "/pad-menu.png");
                         return true;
                     }});
    walkTo("menu.highscores", SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    // The stick pushed up and held: the highlight climbs and repeats.
    steps.push_back({"push the stick up", [&] {
                         pad.stick(0, -30000);
                         return true;
                     }});
    waitFor("the stick's walk to the settings", [&] { return highlighted() == "menu.settings"; });
    steps.push_back({"let the stick go", [&] {
                         pad.stick(0, 0);
                         return true;
                     }});
    tap(SDL_CONTROLLER_BUTTON_A, "open the settings");
    waitFor("the settings panel", [&] { return ready("settings.close"); });
    // The settings button stays pressable (it closes the panel again), so
    // the highlight stays on it until the pad walks into the panel.
    walkTo("settings.close", SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    tap(SDL_CONTROLLER_BUTTON_B, "close the settings with B");
    waitFor("the menu again", [&] { return ready("menu.play") && !ready("settings.close"); });
    walkTo("menu.play", SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    tap(SDL_CONTROLLER_BUTTON_A, "play");

    waitFor("the run", [&] { return run() && ready("hud.pause") && run()->getCharacter(); });
    waitFor("the pad playing, no highlight", [&] { return highlighted().empty(); });
    steps.push_back({"hold A", [&] {
                         pad.button(SDL_CONTROLLER_BUTTON_A, true);
                         return true;
                     }});
    waitFor("the dive", [&] { return dived = run()->getCharacter()->isDiving(); });
    steps.push_back({"let A go", [&] {
                         pad.button(SDL_CONTROLLER_BUTTON_A, false);
                         return true;
                     }});
    waitFor("the dive ending", [&] { return !run()->getCharacter()->isDiving(); });
    tap(SDL_CONTROLLER_BUTTON_START, "pause with Start");
    waitFor("the pause popup", [&] { return run()->isPaused() && ready("pause.resume"); });
    waitFor("a highlight in the pause popup", [&] { return highlighted().rfind("pause.", 0) == 0; });
    walkTo("pause.resume", SDL_CONTROLLER_BUTTON_DPAD_UP);
    tap(SDL_CONTROLLER_BUTTON_A, "continue");
    waitFor("the run going on", [&] { return !run()->isPaused() && ready("hud.pause"); });

    steps.push_back({"pull the pad out", [&] {
                         pad.unplug();
                         return true;
                     }});
    waitFor("the run paused by itself", [&] { return run()->isPaused(); });
    waitFor("no highlight without a pad",
            [&] { return controllers()->getConnectedCount() == 0 && highlighted().empty(); });
    waitFor("the pad plugged in again", [&] { return pad.plugIn(); });
    waitFor("the highlight back in the pause popup", [&] { return highlighted().rfind("pause.", 0) == 0; });
    tap(SDL_CONTROLLER_BUTTON_B, "continue with B");
    waitFor("the run going on again", [&] { return !run()->isPaused() && ready("hud.pause"); });

    long undrawn = 0; // frames whose highlighted button the overlay did not frame where it is
    runner.setFrameHook([&](long frame) {
        const std::string shown = highlighted();
        if (!shown.empty() && (walked.empty() || walked.back() != shown)) walked.push_back(shown);
        if (!shown.empty()) {
            const auto& drawn = runner.getOverlay().getHighlight();
            const auto buttons = runner.getUiAutomation().pressableButtons(0);
            const auto button = std::find_if(buttons.begin(), buttons.end(),
                                             [&](const UiAutomation::Target& t) { return t.name == shown; });
            // A button that this frame's input took away (a popup closing)
            // is framed until the frame is drawn.
            const bool framed = button == buttons.end() || (drawn && drawn->origin == button->rect.origin &&
                                                            drawn->size.width == button->rect.size.width);
            undrawn += framed ? 0 : 1;
        }
        if (current < steps.size() && steps[current].run()) ++current;
        if (current == steps.size() || frame == 3990) eng::Application::getInstance().end();
    });
    EXPECT_EQ(runner.run(delegate), 0);
    pad.unplug();

    ASSERT_EQ(current, steps.size()) << "stuck at: " << (current < steps.size() ? steps[current].what : "");
    EXPECT_TRUE(dived);
    EXPECT_EQ(undrawn, 0) << "the overlay frames the highlighted button";
    // The highlight went where the pad pointed, each button once in turn.
    const std::vector<std::string> menuWalk = {"menu.play", "menu.shop", "menu.highscores",
                                               "menu.shop", "menu.play", "menu.settings"};
    const auto at = std::search(walked.begin(), walked.end(), menuWalk.begin(), menuWalk.end());
    EXPECT_NE(at, walked.end()) << "the stick climbed from highscores to the settings a button at a time";
}

// --- The walk's geometry ------------------------------------------------------------------------------------------

std::vector<UiAutomation::Target> grid() {
    // play, shop and highscores in a column, settings at the top right, a
    // small button just off the column's right.
    return {{"play", eng::Rect(500, 300, 240, 90)},
            {"shop", eng::Rect(500, 190, 240, 90)},
            {"highscores", eng::Rect(500, 80, 240, 90)},
            {"settings", eng::Rect(1150, 580, 130, 130)},
            {"info", eng::Rect(760, 200, 40, 40)}};
}

struct Walk {
    const char* from;
    int dx, dy;
    const char* to; // empty: nothing that way
};

class WalkTest : public ::testing::TestWithParam<Walk> {};

TEST_P(WalkTest, GoesToTheNearestButtonThatWay) {
    const auto targets = grid();
    const Walk& walk = GetParam();
    const auto from = std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.name == walk.from; });
    ASSERT_NE(from, targets.end());
    const int next = GameControllers::nearestInDirection(targets, from->rect, walk.dx, walk.dy);
    EXPECT_EQ(next < 0 ? std::string() : targets[static_cast<std::size_t>(next)].name, walk.to);
}

INSTANTIATE_TEST_SUITE_P(Directions, WalkTest,
                         ::testing::Values(Walk{"play", 0, -1, "shop"}, Walk{"shop", 0, -1, "highscores"},
                                           Walk{"highscores", 0, -1, ""}, Walk{"highscores", 0, 1, "shop"},
                                           // Up from the column's top: only the settings lie higher.
                                           Walk{"play", 0, 1, "settings"},
                                           // Right of shop: the small button beside it, not the far settings.
                                           Walk{"shop", 1, 0, "info"}, Walk{"info", -1, 0, "shop"},
                                           Walk{"settings", -1, 0, "play"}, Walk{"play", -1, 0, ""}));

TEST(WalkTest, StartsOnTheButtonNearestTheMiddle) {
    EXPECT_EQ(GameControllers::startingButton(grid(), eng::Size(1280, 720)), 0);
    EXPECT_EQ(GameControllers::startingButton({}, eng::Size(1280, 720)), -1);
}

} // namespace
