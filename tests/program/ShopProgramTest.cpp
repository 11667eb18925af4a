// The shop in the whole program, headless and in fixed steps, as a tester
// scripts it: from a save with 500 berries into the shop, two levels each of
// two upgrades bought by name, back, a run with the new levels, and after a
// restart the shop shows what the save holds. The settings' slider is
// dragged by name too.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "RunProgram.h"
#include "support/TestEnv.h"

namespace {

using program_test::readFile;
using program_test::Result;
using program_test::runProgram;
using program_test::writeFile;

const std::string OPTIONS = "--headless --fixed-dt 0.0166667 --seed 5 --size 960x540 ";

std::string saveTool() {
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/velmora-save";
}

// A data folder whose save holds these entries (the save tool's text form).
std::string dataDirWith(const std::string& name, const std::string& entries) {
    const std::string dir = testing_support::tempDir(name);
    writeFile(dir + "plain.txt", entries);
    const std::string command = saveTool() + " encrypt " + dir + "plain.txt " + dir + "com.velmora.game.gmdat.x";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

// The save's integer entries, as the save tool shows them.
std::map<std::string, int> saved(const std::string& dir) {
    const std::string out = dir + "shown.txt";
    const std::string command = saveTool() + " show " + dir + "com.velmora.game.gmdat.x > " + out;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::map<std::string, int> entries;
    std::istringstream in(readFile(out));
    static const std::regex line("([a-z_0-9]+)=(-?[0-9]+)");
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, line)) entries[m[1]] = std::stoi(m[2]);
    }
    return entries;
}

// What a UI dump of the shop shows: the price on each buy button and the
// berry count (the label at the top right, outside any button).
struct ShopView {
    std::string scene;
    std::map<std::string, std::string> prices; // by upgrade
    std::string berries;
};

ShopView shopView(const std::string& file) {
    ShopView view;
    rapidjson::Document dump;
    dump.Parse(readFile(file).c_str());
    if (!dump.IsObject()) return view;
    view.scene = dump["scene"].GetString();
    const double width = dump["window"]["width"].GetDouble(), height = dump["window"]["height"].GetDouble();
    for (const auto& node : dump["nodes"].GetArray()) {
        if (std::string(node["kind"].GetString()) != "label") continue;
        const std::string text = node["text"].GetString();
        if (node.HasMember("button")) {
            const std::string button = node["button"].GetString();
            if (button.rfind("shop.buy.", 0) == 0) view.prices[button.substr(9)] = text;
        } else if (node["x"].GetDouble() > 0.75 * width && node["y"].GetDouble() > 0.8 * height) {
            view.berries = text;
        }
    }
    return view;
}

// The health of the first statistics line of the run.
int healthAtTheStart(const std::string& stats) {
    static const std::regex health("\"health\":([0-9]+)");
    std::smatch m;
    return std::regex_search(stats, m, health) ? std::stoi(m[1]) : -1;
}

TEST(ShopProgram, LevelsBoughtByNameAreRunWithAndSurviveARestart) {
    const std::string dir = dataDirWith("shop-program", "num_berries=500\n");
    // The menu comes at frame 121 and its ads popup closes five seconds on;
    // the shop has zoomed in about 80 frames after its button.
    writeFile(dir + "shop.txt", "440 press ads.close\n"
                                "450 press menu.shop\n"
                                "560 press shop.buy.max_health\n"
                                "570 press shop.buy.max_health\n"
                                "580 press shop.buy.health_per_life\n"
                                "590 press shop.buy.health_per_life\n"
                                "650 press shop.back\n"
                                "700 press menu.play\n");
    const Result first =
        runProgram(OPTIONS + "--frames 1000 --data-dir " + dir + " --script " + dir + "shop.txt --ui-dump 520:" + dir +
                   "before.json --ui-dump 640:" + dir + "bought.json --stats " + dir + "stats.jsonl");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output.find("velmora: press"), std::string::npos) << "every press worked\n" << first.output;

    const ShopView before = shopView(dir + "before.json");
    EXPECT_EQ(before.scene, "menu");
    EXPECT_EQ(before.berries, "500");
    EXPECT_EQ(before.prices.size(), 8u) << readFile(dir + "before.json");
    for (const auto& [upgrade, price] : before.prices) EXPECT_EQ(price, "10") << upgrade;

    // Two levels each: 10 + 14 berries twice.
    const ShopView bought = shopView(dir + "bought.json");
    EXPECT_EQ(bought.berries, "452");
    EXPECT_EQ(bought.prices.at("max_health"), "20");
    EXPECT_EQ(bought.prices.at("health_per_life"), "20");
    EXPECT_EQ(bought.prices.at("armor"), "10");

    std::map<std::string, int> save = saved(dir);
    EXPECT_EQ(save["num_berries"], 452);
    EXPECT_EQ(save["max_health_upgrade"], 2);
    EXPECT_EQ(save["health_per_life_upgrade"], 2);
    EXPECT_EQ(save.count("armor_upgrade") ? save["armor_upgrade"] : 0, 0);

    // The run starts with the health of level 2, not the 50 of level 0.
    const std::string stats = readFile(dir + "stats.jsonl");
    EXPECT_EQ(healthAtTheStart(stats), 56) << stats;

    // A restart: the shop shows what the save holds.
    writeFile(dir + "again.txt", "440 press ads.close\n"
                                 "450 press menu.shop\n");
    const Result second = runProgram(OPTIONS + "--frames 600 --data-dir " + dir + " --script " + dir +
                                     "again.txt --ui-dump 590:" + dir + "again.json");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    save = saved(dir);
    const ShopView again = shopView(dir + "again.json");
    EXPECT_EQ(again.berries, std::to_string(save["num_berries"]));
    EXPECT_EQ(again.berries, "452") << "a run left before its end adds no berries";
    EXPECT_EQ(again.prices.at("max_health"), "20");
    EXPECT_EQ(again.prices.at("health_per_life"), "20");
    EXPECT_EQ(save["max_health_upgrade"], 2);
    EXPECT_EQ(save["health_per_life_upgrade"], 2);
}

TEST(ShopProgram, AScriptDragsTheQualitySliderByName) {
    const std::string dir = testing_support::tempDir("settings-program");
    writeFile(dir + "script.txt", "440 press ads.close\n"
                                  "450 press menu.settings\n"
                                  "500 drag settings.quality 1\n"
                                  "520 drag settings.quality 0.34\n"
                                  "535 drag settings.sound 0.5\n"
                                  "540 press settings.close\n"
                                  "580 drag settings.quality 0\n");
    const Result r = runProgram(OPTIONS + "--frames 600 --data-dir " + dir + " --script " + dir +
                                "script.txt --ui-dump 510:" + dir + "top.json --ui-dump 530:" + dir + "third.json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(readFile(dir + "top.json").find("\"text\":\"100%\""), std::string::npos);
    // A third of the range lies nearest to the second step.
    EXPECT_NE(readFile(dir + "third.json").find("\"text\":\"60%\""), std::string::npos);
    EXPECT_NE(r.output.find("velmora: drag settings.quality: hidden\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("velmora: drag settings.sound: not a slider\n"), std::string::npos) << r.output;
    EXPECT_EQ(saved(dir)["graphics_quality"], 50);
}

} // namespace
