// The tutorials in the whole program, headless, from a fresh installation:
// a scripted first run meets the dive tutorial and answers it as a player
// does, and the layer switch follows; their pictures go to run-screens/ of
// the build for a person to look at.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "support/TestEnv.h"

namespace {

using program_test::binaryDir;
using program_test::readFile;
using program_test::Result;
using program_test::runProgram;
using program_test::writeFile;

std::string screensDir() {
    const std::string dir = binaryDir() + "/run-screens/";
    std::filesystem::create_directories(dir);
    return dir;
}

// A data folder whose save has these tutorial flags.
std::string dataDirWithTutorials(const std::string& name, const std::string& flags) {
    return program_test::dataDirWithSave(name, "tutorials=\"" + flags + "\"");
}

// The tutorial flags the program stored, as the save tool shows them.
std::string storedTutorials(const std::string& dir) {
    const std::string out = dir + "shown.txt";
    std::system((binaryDir() + "/velmora-save show " + dir + "com.velmora.game.gmdat.x > " + out).c_str());
    const std::string text = readFile(out);
    const auto at = text.find("tutorials=\"");
    return at == std::string::npos ? "" : text.substr(at + 11, 8);
}

struct Shown {
    std::string text;
    double opacity = 0;
};

// The labels a UI dump lists, their line breaks read as blanks.
std::vector<Shown> labels(const std::string& file) {
    std::vector<Shown> shown;
    rapidjson::Document dump;
    dump.Parse(readFile(file).c_str());
    if (!dump.IsObject() || !dump.HasMember("nodes")) return shown;
    for (const auto& node : dump["nodes"].GetArray()) {
        if (!node.HasMember("text")) continue;
        std::string text = node["text"].GetString();
        std::replace(text.begin(), text.end(), '\n', ' ');
        shown.push_back({text, node["opacity"].GetDouble()});
    }
    return shown;
}

const Shown* find(const std::vector<Shown>& shown, const std::string& text) {
    for (const Shown& s : shown) {
        if (s.text == text) return &s;
    }
    return nullptr;
}

// Mean brightness of the left and the right half of a screenshot, between
// a tenth and nine tenths of its height.
std::pair<double, double> halves(const std::string& png) {
    const auto image = testing_support::readPicture(png);
    if (!image) return {0, 0};
    double sum[2] = {0, 0};
    long n[2] = {0, 0};
    for (int y = image->height / 10; y < image->height * 9 / 10; ++y) {
        const std::uint8_t* row = &image->rgba[static_cast<std::size_t>(y) * image->width * 4];
        for (int x = 0; x < image->width; x += 2) {
            const int half = x < image->width / 2 ? 0 : 1;
            sum[half] += (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]) / 3.0;
            ++n[half];
        }
    }
    return {n[0] ? sum[0] / n[0] : 0, n[1] ? sum[1] / n[1] : 0};
}

const char* const DIVE_SPEECH = "Hold the left half of the screen to dive down the slope!";
const char* const SWITCH_SPEECH = "Tap the right half of the screen to jump onto the hills behind!";

TEST(TutorialProgram, AScriptedFirstRunLearnsToDiveWithTheLeftHalf) {
    // The player closes the ads popup once it can, starts a run and keeps
    // the finger off the screen: the run meets the dive tutorial on its
    // first slope and waits for it. A first run finds the frame at which
    // the tutorial asks to continue; a second, identical run answers there.
    const std::string menu = "440 press ads.close\n460 press menu.play\n";
    const std::string args = "--headless --fixed-dt 0.0166667 --seed 2 --size 1280x720 ";
    const std::string first = dataDirWithTutorials("first-run-find", "00000000");
    writeFile(first + "script.txt", menu);
    std::string dumps;
    for (int frame = 500; frame < 2000; frame += 10) {
        dumps += " --ui-dump " + std::to_string(frame) + ":" + first + "d" + std::to_string(frame) + ".json";
    }
    ASSERT_EQ(
        runProgram(args + "--frames 2000 --data-dir " + first + " --script " + first + "script.txt" + dumps).exitCode,
        0);
    int asking = -1;
    for (int frame = 500; frame < 2000 && asking < 0; frame += 10) {
        const std::vector<Shown> shown = labels(first + "d" + std::to_string(frame) + ".json");
        const Shown* tap = find(shown, "Tap to continue");
        if (find(shown, DIVE_SPEECH) && tap && tap->opacity > 0.999) asking = frame;
    }
    ASSERT_GE(asking, 0) << "the first run met the dive tutorial within 25 s";

    const std::string dir = dataDirWithTutorials("first-run", "00000000");
    const auto at = [asking](int offset) { return std::to_string(asking + offset); };
    writeFile(dir + "script.txt", menu + at(5) + " tap 0.75 0.5\n" + at(10) + " down 0.25 0.5\n" + at(70) + " up\n");
    const std::string shot = screensDir() + "tutorial_dive.png";
    const Result r = runProgram(args + "--frames " + at(120) + " --data-dir " + dir + " --script " + dir +
                                "script.txt --screenshot " + at(0) + ":" + shot + " --ui-dump " + at(0) + ":" + dir +
                                "waiting.json --ui-dump " + at(8) + ":" + dir + "right.json --ui-dump " + at(110) +
                                ":" + dir + "hint.json");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::vector<Shown> waiting = labels(dir + "waiting.json");
    ASSERT_NE(find(waiting, DIVE_SPEECH), nullptr) << readFile(dir + "waiting.json");
    const Shown* tap = find(waiting, "Tap to continue");
    ASSERT_NE(tap, nullptr);
    EXPECT_NEAR(tap->opacity, 1.0, 1e-3);
    const auto [left, right] = halves(shot);
    EXPECT_GT(left, right + 30) << "the dimming lies over the right half";

    EXPECT_NE(find(labels(dir + "right.json"), DIVE_SPEECH), nullptr) << "a tap on the right half does nothing";
    const std::vector<Shown> hint = labels(dir + "hint.json");
    EXPECT_EQ(find(hint, DIVE_SPEECH), nullptr);
    EXPECT_EQ(find(hint, "Tap to continue"), nullptr);
    EXPECT_NE(find(hint, "Let go at the top to fly!"), nullptr) << readFile(dir + "hint.json");
    EXPECT_EQ(storedTutorials(dir), "10000000");
}

TEST(TutorialProgram, TheLayerSwitchTutorialLightsTheRightHalf) {
    // The automatic player flies above the hills behind and answers the
    // tutorial 1.25 s after it shows; a first run finds the frame, a second
    // identical run takes the picture in between.
    const std::string args = "--headless --autoplay --fixed-dt 0.0166667 --seed 3 --size 1280x720 ";
    const std::string first = dataDirWithTutorials("switch-find", "10000000");
    std::string dumps;
    for (int frame = 150; frame < 1200; frame += 10) {
        dumps += " --ui-dump " + std::to_string(frame) + ":" + first + "d" + std::to_string(frame) + ".json";
    }
    ASSERT_EQ(runProgram(args + "--frames 1200 --data-dir " + first + dumps).exitCode, 0);
    int shown = -1;
    for (int frame = 150; frame < 1200 && shown < 0; frame += 10) {
        if (find(labels(first + "d" + std::to_string(frame) + ".json"), SWITCH_SPEECH)) shown = frame;
    }
    ASSERT_GE(shown, 0) << "the automatic player met the layer switch within 20 s";

    const std::string second = dataDirWithTutorials("switch-shot", "10000000");
    const std::string shot = screensDir() + "tutorial_switch_layer.png";
    // Shown at most 10 frames before `shown`; answered 75 frames after it
    // showed, once "tap to continue" is opaque.
    const int at = shown + 62;
    ASSERT_EQ(runProgram(args + "--frames " + std::to_string(at + 200) + " --data-dir " + second + " --screenshot " +
                         std::to_string(at) + ":" + shot + " --ui-dump " + std::to_string(at) + ":" + second +
                         "shot.json")
                  .exitCode,
              0);
    ASSERT_NE(find(labels(second + "shot.json"), SWITCH_SPEECH), nullptr) << "the same run";
    const auto [left, right] = halves(shot);
    EXPECT_GT(right, left + 30) << "the dimming lies over the left half";
    EXPECT_EQ(storedTutorials(second).substr(0, 2), "11") << "and the player answered it";
}

} // namespace
