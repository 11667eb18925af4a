// Pausing a run in the whole program, headless, as a tester scripts it: the
// creature dives, the pause button is pressed by name, the UI dump lists the
// pause popup with its quest rows, continue is pressed and the run plays on.
// The pause button answers while Space holds the dive.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "support/TestEnv.h"

namespace {

using program_test::Result;
using program_test::runProgram;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A data folder whose save has every tutorial completed (written with the
// save tool), so that the run dives and has quests.
std::string dataDirWithFinishedTutorials(const std::string& name) {
    const std::string dir = testing_support::tempDir(name);
    std::ofstream(dir + "plain.txt") << "tutorials=\"11111111\"\n";
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    const std::string command =
        std::string(bin ? bin : ".") + "/velmora-save encrypt " + dir + "plain.txt " + dir + "com.velmora.game.gmdat.x";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

struct Node {
    std::string name, text;
    bool locked = false;
};

std::vector<Node> nodesOf(const rapidjson::Document& dump) {
    std::vector<Node> nodes;
    for (const auto& n : dump["nodes"].GetArray()) {
        Node node{n["name"].GetString(), n.HasMember("text") ? n["text"].GetString() : "", false};
        if (n.HasMember("locked")) node.locked = n["locked"].GetBool();
        nodes.push_back(node);
    }
    return nodes;
}

const Node* find(const std::vector<Node>& nodes, const std::string& name) {
    for (const Node& n : nodes) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

// The distance of each statistics line of the run by its frame.
std::map<long, double> distances(const std::string& stats) {
    std::map<long, double> result;
    static const std::regex line("\"frame\":([0-9]+),.*\"distance\":([0-9.]+)");
    std::istringstream in(stats);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) result[std::stol(m[1])] = std::stod(m[2]);
    }
    return result;
}

} // namespace

TEST(PauseProgram, APlayerPausesByTheButtonReadsTheQuestsAndContinues) {
    const std::string dir = dataDirWithFinishedTutorials("pause-program");
    // The menu comes after the loading screen, at frame 121; its ads popup
    // can close five seconds later, and the run starts before frame 490.
    std::ofstream(dir + "script.txt") << "440 press ads.close\n"
                                         "460 press menu.play\n"
                                         "560 keydown space\n"
                                         "580 press hud.pause\n"
                                         "620 keyup space\n"
                                         "630 press pause.resume\n"
                                         "660 press hud.pause\n"
                                         "720 press pause.resume\n";
    const Result r =
        runProgram("--headless --fixed-dt 0.0166667 --seed 4 --frames 840 --size 640x360 --data-dir " + dir +
                   " --script " + dir + "script.txt --ui-dump 650:" + dir + "playing.json" + " --ui-dump 700:" + dir +
                   "paused.json --ui-dump 760:" + dir + "resumed.json" + " --stats " + dir + "stats.jsonl");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Every press works: Space holds the dive with a finger of a second hand,
    // so the pause button still answers the first finger while diving.
    EXPECT_EQ(count(r.output, "velmora: press"), 0u) << r.output;

    rapidjson::Document playing, paused, resumed;
    playing.Parse(readFile(dir + "playing.json").c_str());
    paused.Parse(readFile(dir + "paused.json").c_str());
    resumed.Parse(readFile(dir + "resumed.json").c_str());
    ASSERT_TRUE(playing.IsObject() && paused.IsObject() && resumed.IsObject());
    EXPECT_STREQ(paused["scene"].GetString(), "GameScene");

    const std::vector<Node> before = nodesOf(playing), during = nodesOf(paused), after = nodesOf(resumed);
    ASSERT_NE(find(before, "hud.pause"), nullptr);
    EXPECT_EQ(find(before, "pause.resume"), nullptr);

    for (const char* name : {"pause.resume", "pause.menu", "pause.sound", "pause.close", "hud.pause"}) {
        const Node* button = find(during, name);
        ASSERT_NE(button, nullptr) << name << " in\n" << readFile(dir + "paused.json");
        EXPECT_FALSE(button->locked) << name;
    }
    // The quest rows: a header for two quests, each text with its progress
    // (a percentage, or "-" for a jump), and the reward.
    std::vector<std::string> texts;
    for (const Node& n : during) {
        if (!n.text.empty()) texts.push_back(n.text);
    }
    auto has = [&](const std::regex& pattern) {
        int n = 0;
        for (const std::string& t : texts) n += std::regex_match(t, pattern) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(has(std::regex("Quests")), 1);
    EXPECT_EQ(has(std::regex("[0-9]+%|-")), 2) << "two progress labels";
    EXPECT_EQ(has(std::regex("Reward: [0-9]+")), 1);
    EXPECT_EQ(has(std::regex("(Jump|Fly|Travel|Collect|Eat|Bump into) [0-9]+ .*")), 2) << "two quest texts";

    EXPECT_EQ(find(after, "pause.resume"), nullptr) << "the popup went away";
    ASSERT_NE(find(after, "hud.pause"), nullptr);
    EXPECT_FALSE(find(after, "hud.pause")->locked);

    // The run stood still from the press at frame 660 to continue at 720,
    // and went on after it.
    std::map<long, double> metres = distances(readFile(dir + "stats.jsonl"));
    ASSERT_TRUE(metres.count(660) && metres.count(720) && metres.count(840)) << readFile(dir + "stats.jsonl");
    EXPECT_NEAR(metres[720], metres[660], 1.0);
    EXPECT_GT(metres[840], metres[720] + 5);
}
