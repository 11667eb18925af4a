// The figures of --stats as a run writes them: the per-second lines cover
// the frames since the line before, the final line every frame of the run.

#include "run/RunFixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "shell/Stats.h"

namespace {

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

double number(const std::string& line, const std::string& key) {
    std::smatch match;
    const std::regex pattern("\"" + key + "\":(-?[0-9.]+)");
    return std::regex_search(line, match, pattern) ? std::stod(match[1].str()) : -1.0;
}

} // namespace

TEST_F(RunTest, TheFinalStatsLineCarriesTheFramesOfTheWholeRunEvenRightAfterASecondsLine) {
    const std::string path = testing_support::tempDir("stats") + "stats.jsonl";
    shell::Stats stats(path);
    ASSERT_TRUE(stats.isOpen());
    stats.install();
    startRun();
    long frame = 0;
    // One frame as the shell runs it; a slow one sleeps in its update.
    auto runFrame = [&](bool slow) {
        stats.onFrameStart(frame++);
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        step(1);
        stats.onFrameDrawn();
    };
    auto framesUntilALine = [&] {
        const std::size_t lines = readLines(path).size();
        for (int i = 0; i < 200 && readLines(path).size() == lines; ++i) runFrame(false);
        return readLines(path).size() > lines;
    };
    ASSERT_TRUE(framesUntilALine());
    runFrame(true);
    ASSERT_TRUE(framesUntilALine());
    // The end comes with no frame after the last second's line.
    stats.finish();

    const std::vector<std::string> lines = readLines(path);
    ASSERT_GE(lines.size(), 3u);
    const std::string& last = lines.back();
    ASSERT_NE(last.find("\"final\":true"), std::string::npos);
    EXPECT_EQ(number(last, "frame"), static_cast<double>(frame));
    double updateSum = 0, drawSum = 0, updateMax = 0, drawMax = 0, before = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const double frames = number(lines[i], "frame") - before;
        before = number(lines[i], "frame");
        updateSum += number(lines[i], "update_ms_mean") * frames;
        drawSum += number(lines[i], "draw_ms_mean") * frames;
        updateMax = std::max(updateMax, number(lines[i], "update_ms_max"));
        drawMax = std::max(drawMax, number(lines[i], "draw_ms_max"));
    }
    ASSERT_GE(updateMax, 30.0) << "the slow frame is on a second's line";
    EXPECT_DOUBLE_EQ(number(last, "update_ms_max"), updateMax) << last;
    EXPECT_DOUBLE_EQ(number(last, "draw_ms_max"), drawMax) << last;
    EXPECT_NEAR(number(last, "update_ms_mean"), updateSum / static_cast<double>(frame), 1e-3) << last;
    EXPECT_NEAR(number(last, "draw_ms_mean"), drawSum / static_cast<double>(frame), 1e-3) << last;
    // The run's own figures are those of the moment.
    GameScene* scene = running();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(number(last, "berries"), static_cast<double>(scene->getCollectedBerries()));
}
