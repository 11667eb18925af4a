// UI automation in the whole program, headless: a script presses the UI
// demo's buttons by name and the UI dumps show what came of it; a bad script
// line stops the program before its first frame; a press reaches the
// overlay's close button through the runner.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "RunProgram.h"
#include "engine/app/Application.h"
#include "engine/scene/Scene.h"
#include "shell/InputMapper.h"
#include "shell/Runner.h"
#include "shell/UiAutomation.h"
#include "shell/overlay/Overlay.h"
#include "support/TestEnv.h"

namespace {

using program_test::readFile;
using program_test::Result;
using program_test::runProgram;
using program_test::writeFile;

// Matches may overlap, since the search resumes one character after each hit: "aa" is found twice
// in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A UI dump, parsed.
class Dump {
public:
    // _text is declared before _doc, so the file has been read when the body parses it. The parser
    // copies strings into _doc, and _text stays intact for failure messages.
    explicit Dump(const std::string& file) : _text(readFile(file)) { _doc.Parse(_text.c_str()); }
    // Assert this before calling scene(), button() or showsText(): they index _doc with no check,
    // and rapidjson requires an object that has the member. An empty text, a parse error and a
    // root that is not an object all give false.
    bool ok() const { return !_text.empty() && !_doc.HasParseError() && _doc.IsObject(); }
    const std::string& text() const { return _text; }
    std::string scene() const { return _doc["scene"].GetString(); }
    // The node with this automation name, or null.
    const rapidjson::Value* button(const std::string& name) const {
        // The result points into _doc, so it is valid no longer than this Dump. Each node is
        // expected to carry a "name", while "text" is optional and showsText() tests for it first.
        for (const auto& n : _doc["nodes"].GetArray()) {
            if (name == n["name"].GetString()) return &n;
        }
        return nullptr;
    }
    // The whole label must be equal; a part of it does not count.
    bool showsText(const std::string& text) const {
        for (const auto& n : _doc["nodes"].GetArray()) {
            if (n.HasMember("text") && text == n["text"].GetString()) return true;
        }
        return false;
    }

private:
    std::string _text;
    rapidjson::Document _doc;
};

TEST(UiAutomationProgram, AScriptPressesTheDemosButtonsByNameAndTheDumpsShowWhatCameOfIt) {
    const std::string dir = testing_support::tempDir("ui-demo-press");
    // Frame 40 presses a button while the popup of frame 10 is still open, and frame 41 names a
    // button that does not exist. Frame 42 then closes the popup, so the order of these lines
    // decides which presses are refused.
    writeFile(dir + "script.txt", "5 press demo.count\n"
                                  "10 press demo.show_popup\n"
                                  "40 press demo.count\n"
                                  "41 press demo.nothing\n"
                                  "42 press demo.popup.ok\n");
    // The dumps fall between the presses: 8 after the first count, 30 with the popup open, 99 long
    // after OK at frame 42. Frame 99 is the last of 100, as frames count from 0.
    const Result r = runProgram("--demo ui --headless --fixed-dt 0.0166667 --frames 100 --size 640x360 --data-dir " +
                                dir + " --script " + dir + "script.txt --ui-dump 8:" + dir +
                                "a.json --ui-dump 30:" + dir + "b.json --ui-dump 99:" + dir + "c.json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Only the refused presses speak.
    EXPECT_EQ(count(r.output, "velmora: press"), 2u) << r.output;
    EXPECT_NE(r.output.find("velmora: press demo.count: locked\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("velmora: press demo.nothing: not found\n"), std::string::npos) << r.output;

    const Dump counting(dir + "a.json");
    ASSERT_TRUE(counting.ok()) << counting.text();
    EXPECT_EQ(counting.scene(), "demo");
    EXPECT_TRUE(counting.showsText("Counting to 250")) << counting.text();
    // From here on this pointer hides the function count() in the rest of the test.
    const rapidjson::Value* count = counting.button("demo.count");
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ((*count)["kind"].GetString(), "button");
    EXPECT_FALSE((*count)["locked"].GetBool());
    // The button must have a width and lie between the window's left edge and its right edge at
    // 640.
    EXPECT_GT((*count)["width"].GetFloat(), 0);
    EXPECT_GE((*count)["x"].GetFloat(), 0);
    EXPECT_LE((*count)["x"].GetFloat() + (*count)["width"].GetFloat(), 640);

    const Dump popup(dir + "b.json");
    ASSERT_TRUE(popup.ok()) << popup.text();
    EXPECT_TRUE(popup.showsText("Popup: every other button is locked")) << popup.text();
    ASSERT_NE(popup.button("demo.popup.ok"), nullptr) << popup.text();
    EXPECT_TRUE((*popup.button("demo.count"))["locked"].GetBool());

    const Dump closed(dir + "c.json");
    ASSERT_TRUE(closed.ok()) << closed.text();
    EXPECT_TRUE(closed.showsText("Popup closed with OK")) << closed.text();
    EXPECT_EQ(closed.button("demo.popup.ok"), nullptr) << "a hidden popup's buttons are not on screen";
    EXPECT_FALSE((*closed.button("demo.count"))["locked"].GetBool());
}

TEST(UiAutomationProgram, ABadScriptLineStopsTheProgramBeforeItsFirstFrame) {
    const std::string dir = testing_support::tempDir("ui-bad-script");
    const std::string script = dir + "bad.txt";
    writeFile(script, "# presses\n0 press demo.count\n3 press\n");
    const Result r = runProgram("--demo ui --headless --frames 10 --size 320x240 --data-dir " + dir + " --script " +
                                script + " --screenshot 0:" + dir + "shot.png --ui-dump 0:" + dir + "ui.json");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("velmora: " + script + ": script line 3: "), std::string::npos) << r.output;
    // Both outputs are asked for at frame 0, so a single frame would have been enough to leave
    // them behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "shot.png")) << "no frame was drawn";
    EXPECT_FALSE(std::filesystem::exists(dir + "ui.json"));
    EXPECT_EQ(r.output.find("press demo.count"), std::string::npos) << "no command ran";
}

namespace {

// The smallest application the runner can drive: an empty scene, so what there is to press comes
// from the overlay. The tests below that run the shell in this process share it.
class PlainDelegate : public eng::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override {
        eng::Application& app = eng::Application::getInstance();
        // A view that already exists is kept. Returning false reports that the launch failed.
        if (!app.getView() && !app.createView("Velmora")) return false;
        app.setDesignResolutionSize(320, 240, eng::ResolutionPolicy::SHOW_ALL);
        app.runWithScene(eng::Scene::create());
        return true;
    }
};

} // namespace

TEST(UiAutomationProgram, APressThroughTheRunnerSkipsTheOverlaysVideoAd) {
    const std::string dir = testing_support::tempDir("ui-overlay-press");
    std::string error;
    // 600 frames of 1/30 s give the run 20 s at most, so it ends even if the ad's screen never
    // closes.
    auto options = shell::parseOptions(
        {"--headless", "--fixed-dt", "0.0333333", "--frames", "600", "--size", "320x240", "--data-dir", dir}, error);
    ASSERT_TRUE(options) << error;
    std::vector<std::string> states;
    // Declared outside the block, like states, so that both can be checked after the runner is
    // gone.
    float pressedAt = -1;
    {
        PlainDelegate delegate;
        shell::Runner runner(*options);
        long endAt = -1;
        // The hook steps through the test by frame: start the ad at frame 3, press skip once a
        // second of it has passed, wait for the screen to close, then end the application.
        runner.setFrameHook([&](long frame) {
            shell::Overlay& overlay = runner.getOverlay();
            if (frame == 3) {
                overlay.playVideoAd(shell::VideoAdChoice::COMPLETE, true,
                                    [&](const std::string& state) { states.push_back(state); });
            }
            // Once the ad's screen has been drawn for a while.
            if (pressedAt < 0 && overlay.getAd() && overlay.getAd()->elapsed > 1.0f) {
                // findPress() asks whether the button could be pressed and the press itself
                // follows below. Setting pressedAt also keeps this branch from running again.
                EXPECT_EQ(runner.getUiAutomation().findPress("video.skip", 0).status,
                          shell::UiAutomation::PressStatus::READY);
                pressedAt = overlay.getAd()->elapsed;
                runner.press("video.skip");
                EXPECT_TRUE(overlay.getAd()) << "the screen closes on the finger's release, a frame later";
            }
            // The frame is fixed once. If the screen is gone at frame 40, endAt becomes 45;
            // without the endAt < 0 test it would move to 46 at frame 41 and never be reached. The
            // five extra frames leave time for a late state to be recorded.
            if (endAt < 0 && pressedAt >= 0 && !overlay.getAd()) endAt = frame + 5;
            if (frame == endAt) eng::Application::getInstance().end();
        });
        ASSERT_EQ(runner.run(delegate), 0);
        EXPECT_GE(endAt, 0) << "the ad screen stayed";
    }
    EXPECT_GT(pressedAt, 0);
    // Pressed before the ad's full length, so the screen closed because of the press and not
    // because the ad ran out.
    EXPECT_LT(pressedAt, shell::Overlay::Timing{}.adSeconds);
    EXPECT_EQ(states, (std::vector<std::string>{"started", "ended"})) << "skipped before it completed";
}

// A script's Space and Down hold one dive between them, as the keyboard's do.
TEST(UiAutomationProgram, AScriptsSpaceAndDownHoldOneDive) {
    const std::string dir = testing_support::tempDir("ui-script-dive");
    // The two holds overlap from frame 20 to 30, and each key is released in the order it was
    // pressed.
    writeFile(dir + "script.txt", "10 keydown space\n20 keydown down\n30 keyup space\n40 keyup down\n");
    std::string error;
    auto options = shell::parseOptions({"--headless", "--fixed-dt", "0.0166667", "--frames", "50", "--size", "320x240",
                                        "--data-dir", dir, "--script", dir + "script.txt"},
                                       error);
    ASSERT_TRUE(options) << error;
    std::map<long, bool> diving; // before the frame's script commands
    {
        PlainDelegate delegate;
        shell::Runner runner(*options);
        runner.setFrameHook([&](long frame) {
            // Samples lie midway between the key events at 10, 20, 30 and 40, so a frame of delay
            // in either direction does not change them.
            if (frame % 10 == 5) diving[frame] = runner.getInput()->isFingerDown(shell::InputMapper::SOURCE_KEY_DIVE);
        });
        ASSERT_EQ(runner.run(delegate), 0);
    }
    // Frame 35 is the telling one: Space went up at 30, yet Down still holds the dive. It ends
    // after the second release at 40.
    EXPECT_EQ(diving, (std::map<long, bool>{{5, false}, {15, true}, {25, true}, {35, true}, {45, false}}));
}

} // namespace
