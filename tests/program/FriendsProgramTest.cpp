// Friends to beat in the whole program, headless: the shell reads
// friends.json of the writable directory and the run shows the nearest
// friend ahead as a pin. Bad entries show no pin and leave the others; bad
// files show none; nothing crashes. A picture of a pin goes to run-screens/.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <rapidjson/document.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// A data folder with every tutorial learnt, a signed-in account and the
// given friends.json (and a picture friends/ann.png, and one outside).
std::string dataDirWithFriends(const std::string& name, const std::string& friends) {
    // The folder path is used as a plain prefix here and by the callers (dir + "friends.json"), so
    // it has to end with a slash.
    const std::string dir = program_test::dataDirWithSave(name, "tutorials=\"11111111\"");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the program starts.
    std::ofstream(dir + "game_services.json") << R"({"signedIn":true})";
    std::ofstream(dir + "friends.json") << friends;
    std::filesystem::create_directories(dir + "friends");
    // A round green face.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 48, 48, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 48; ++y) {
        // Rows are found by pitch, the surface's real row length in bytes, which may exceed 48 *
        // 4. RGBA32 keeps the bytes in the order R, G, B, A on either endianness, so the indices
        // below hold everywhere.
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < 48; ++x) {
            // In the middle row x = 3 is inside (21 * 21 = 441 < 484) and x = 2 is not (484), so
            // the corners stay transparent.
            const bool inside = (x - 24) * (x - 24) + (y - 24) * (y - 24) < 22 * 22;
            row[x * 4] = 90;
            row[x * 4 + 1] = 200;
            row[x * 4 + 2] = 120;
            row[x * 4 + 3] = inside ? 255 : 0;
        }
    }
    IMG_SavePNG(surface, (dir + "friends/ann.png").c_str());
    // The entry with "../outside.png" thus names a picture that exists; that friend is still
    // expected to show by name.
    IMG_SavePNG(surface, (dir + "outside.png").c_str());
    SDL_FreeSurface(surface);
    return dir;
}

// The texts of the labels a UI dump lists.
std::set<std::string> texts(const std::string& file) {
    std::set<std::string> shown;
    rapidjson::Document dump;
    dump.Parse(readFile(file).c_str());
    // A dump that cannot be parsed gives an empty set, which would satisfy a check that a name is
    // absent. Callers therefore also need a check that something is shown.
    if (!dump.IsObject() || !dump.HasMember("nodes")) return shown;
    for (const auto& node : dump["nodes"].GetArray()) {
        if (node.HasMember("text") && node["opacity"].GetDouble() > 0.05) shown.insert(node["text"].GetString());
    }
    return shown;
}

struct Friend {
    std::string name;
    // Wide enough for the arithmetic on Max: INT_MAX metres plus the one metre of tolerance would
    // overflow an int.
    long long distance;
};

// Good entries among bad ones: missing, mistyped and absurd members, a
// repeated id, a picture outside the friends folder.
const char* const MIXED = R"({"friends":[
    {"id":"neg","name":"Negative","distance":-5},
    {"id":"str","name":"Stringy","distance":"5"},
    {"id":"flt","name":"Floaty","distance":12.5},
    {"id":"huge","name":"Huge","distance":1e12},
    {"id":"nodist","name":"Nodist"},
    {"name":"Noid","distance":3},
    {"id":"a;b","name":"Semi","distance":4},
    {"id":7,"name":"Numeric","distance":6},
    "just a string",
    {"id":"ann","name":"Ann","distance":40,"picture":"ann.png"},
    {"id":"out","name":"Outside","distance":120,"picture":"../outside.png"},
    {"id":"ann","name":"Again","distance":10},
    {"id":"twa","name":"Twin A","distance":260,"picture":7},
    {"id":"twb","name":"Twin B","distance":260},
    {"id":"max","name":"Max","distance":2147483647}
]})";

TEST(FriendsProgram, BadEntriesShowNoPinAndTheNearestGoodFriendAheadShows) {
    const std::string dir = dataDirWithFriends("friends-mixed", MIXED);
    const std::string shot = binaryDir() + "/run-screens/friend_pin.png";
    std::filesystem::create_directories(binaryDir() + "/run-screens");
    std::string dumps;
    // Dumps at 180, 210, ... 1500 make 45 files; the run's 1510 frames reach past the last. The
    // filter on the stats below must match this range and step.
    for (int frame = 180; frame <= 1500; frame += 30) {
        dumps += " --ui-dump " + std::to_string(frame) + ":" + dir + "d" + std::to_string(frame) + ".json";
    }
    const Result r = runProgram("--headless --autoplay --fixed-dt 0.0166667 --seed 6 --frames 1510 --size 1280x720 "
                                "--data-dir " +
                                dir + " --stats " + dir + "stats.jsonl --screenshot 240:" + shot + dumps);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // Kept in ascending distance, because the loop below takes the first friend ahead as the
    // nearest. Of the repeated id "ann" the first entry counts (40 m, not 10), and of the twins
    // the first listed.
    const std::vector<Friend> good = {{"Ann", 40}, {"Outside", 120}, {"Twin A", 260}, {"Max", INT_MAX}};
    // The bad entries, and the twin that came second.
    const std::set<std::string> never = {"Negative", "Stringy", "Floaty",  "Huge",  "Nodist",
                                         "Noid",     "Semi",    "Numeric", "Again", "Twin B"};
    std::map<int, double> metres = program_test::distancesByFrame(readFile(dir + "stats.jsonl"));
    std::set<std::string> seen;
    int checked = 0;
    for (const auto& [frame, d] : metres) {
        if (frame < 180 || frame > 1500 || frame % 30 != 0) continue;
        const std::set<std::string> shown = texts(dir + "d" + std::to_string(frame) + ".json");
        for (const std::string& name : never) EXPECT_EQ(shown.count(name), 0u) << name << " at frame " << frame;
        // The nearest friend ahead, unless the creature is just passing one.
        const Friend* nearest = nullptr;
        bool passing = false;
        for (const Friend& f : good) {
            // Within 8 m of a good friend the frame is skipped, since the pin may be changing
            // over. At 35 m Ann is 5 m off, so nothing is checked; at 48 m the check resumes with
            // Outside as the nearest.
            passing = passing || std::fabs(static_cast<double>(f.distance) - d) < 8;
            if (static_cast<double>(f.distance) > d && !nearest) nearest = &f;
        }
        if (passing || !nearest) continue;
        ++checked;
        EXPECT_EQ(shown.count(nearest->name), 1u) << nearest->name << " at frame " << frame << ", " << d << " m";
        const long long left = nearest->distance - std::llround(d);
        // One metre either way is accepted, so the check does not hang on how the label rounds. At
        // 30.4 m Ann is 40 - 30 = 10 away, and "9m", "10m" or "11m" will do.
        EXPECT_TRUE(shown.count(std::to_string(left) + "m") || shown.count(std::to_string(left - 1) + "m") ||
                    shown.count(std::to_string(left + 1) + "m"))
            << "the metres to " << nearest->name << " at frame " << frame;
        for (const Friend& f : good) {
            // Comparing addresses works because nearest points into good itself.
            if (&f != nearest) {
                EXPECT_EQ(shown.count(f.name), 0u) << f.name << " at frame " << frame;
            }
        }
        seen.insert(nearest->name);
    }
    // Without these two checks a run whose frames were all skipped would pass. Twin A enters the
    // set only from a frame between 128 and 252 m, so the creature must have left Ann and Outside
    // behind.
    EXPECT_GE(checked, 10);
    EXPECT_TRUE(seen.count("Outside") && seen.count("Ann") && seen.count("Twin A"))
        << "the run passed three friends and saw each in turn";
}

struct BadFile {
    // Becomes part of both the data folder's name and the test's name, so it may hold only
    // letters, digits and underscores.
    const char* name;
    std::string json;
};

class FriendsFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(FriendsFiles, ShowNoPinsAndTheRunGoesOn) {
    const std::string dir = dataDirWithFriends(std::string("friends-") + GetParam().name, GetParam().json);
    const Result r = runProgram("--headless --autoplay --fixed-dt 0.0166667 --seed 6 --frames 320 --size 640x360 "
                                "--data-dir " +
                                dir + " --stats " + dir + "stats.jsonl --ui-dump 300:" + dir + "d.json");
    ASSERT_EQ(r.exitCode, 0) << GetParam().name << "\n" << r.output;
    const std::set<std::string> shown = texts(dir + "d.json");
    EXPECT_EQ(shown.count("Ann"), 0u) << GetParam().name;
    // Guards the check above, which an unreadable dump would pass as well.
    EXPECT_FALSE(shown.empty()) << "the run shows its HUD";
    EXPECT_NE(readFile(dir + "stats.jsonl").find("\"final\":true"), std::string::npos) << GetParam().name;
}

std::string hugeFile() {
    std::string json = R"({"friends":[)";
    while (json.size() < 1100 * 1024) json += R"({"id":"ann","name":"Ann","distance":50},)";
    return json + R"({"id":"bo","distance":9}]})";
}

// A parser that recurses goes down 100,000 levels before it meets the first closing bracket,
// enough to threaten its stack. The brackets are not balanced, so the text is malformed as well.
std::string deepFile() { return R"({"friends":[)" + std::string(100000, '[') + "]}"; }

INSTANTIATE_TEST_SUITE_P(Files, FriendsFiles,
                         ::testing::Values(BadFile{"malformed",
                                                   R"({"friends":[{"id":"ann","name":"Ann","distance":50)"},
                                           BadFile{"huge", hugeFile()}, BadFile{"deep", deepFile()},
                                           BadFile{"no_array", R"({"friends":{"id":"ann","distance":50}})"}),
                         [](const ::testing::TestParamInfo<BadFile>& param) { return std::string(param.param.name); });

} // namespace
