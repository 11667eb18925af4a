#pragma once
// The end of a run in this process: the HUD tests' run (English texts,
// fingers and keys through the shell's input mapping, buttons pressed by
// their automation names) with the platform bridge's handlers registered and
// every outgoing message recorded, so that a test plays the shell's part:
// it reads what the game asked for and answers as the shell would.

#include "hud/HudFixture.h"

#include <string>
#include <vector>

#include "engine/platform/PlatformChannel.h"
#include "game/ContinueOffer.h"
#include "game/ResultsPopup.h"
#include "kel/PlatformBridge.h"
#include "services/PlatformBridge.h"
#include "ui/Popup.h"

class EndOfRunTest : public HudTest {
protected:
    using Status = shell::UiAutomation::PressStatus;

    static void SetUpTestSuite() {
        HudTest::SetUpTestSuite();
        PlatformBridge::init();
        eng::PlatformChannel::setPlatformImplementation([](const std::string& function, const std::string& parameter) {
            _sent.push_back(function + " " + parameter);
        });
    }

    static void TearDownTestSuite() {
        eng::PlatformChannel::setPlatformImplementation({});
        HudTest::TearDownTestSuite();
    }

    void SetUp() override {
        HudTest::SetUp();
        PlatformBridge::setBusy(false);
        _sent.clear();
    }

    // What the game sent to the shell since the last clear: "function
    // parameter" each.
    static std::vector<std::string>& sent() { return _sent; }
    static bool wasSent(const std::string& message) {
        for (const std::string& m : _sent) {
            if (m == message) return true;
        }
        return false;
    }
    // A message from the shell, handled in the next frame.
    static void receive(const std::string& function, const std::string& parameter) {
        kel::PlatformBridge::callToGame(function, parameter);
    }
    void videoAdState(const std::string& state) {
        receive("onReceivedVideoAdState", "{\"state\":\"" + state + "\"}");
        step(1);
    }

    // The health runs out and the second of slow motion passes: the offer
    // (berries tutorial done) or the results show.
    void die(GameScene* scene) {
        scene->getCharacter()->setHealth(0);
        for (int i = 0; i < 120 && !endShows(scene); ++i) step(1);
    }
    static bool endShows(GameScene* scene) {
        return (scene->getContinueOffer() && scene->getContinueOffer()->getPopup()->isShowing()) ||
               (scene->getResultsPopup() && scene->getResultsPopup()->isShowing());
    }
    // Steps until the button can be pressed (a popup's own buttons are locked
    // while it pops up), then presses it.
    Status pressWhenReady(const std::string& name, int frames = 60) {
        for (int i = 0; i < frames && automation().findPress(name, 0).status != Status::READY; ++i) step(1);
        return press(name);
    }
    // Whether the effect "name" has been started since the test began.
    static bool played(const std::string& name) { return timesPlayed(name) > 0; }

    static inline std::vector<std::string> _sent;
};
