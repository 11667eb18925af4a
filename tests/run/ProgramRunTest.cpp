// The program as a user runs it: headless autoplay with statistics and
// screenshots.

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/TestEnv.h"

namespace {

int runProgram(const std::string& arguments) {
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    const std::string command = std::string(bin ? bin : ".") + "/velmora --headless " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A data folder with a save whose tutorials are all completed, written with
// the save tool; `extra` adds lines in the store's text form.
std::string dataDirWithSave(const std::string& name, const std::string& extra = "") {
    const std::string dir = testing_support::tempDir(name);
    std::ofstream(dir + "plain.txt") << "tutorials=\"11111111\"\n" << extra;
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    const std::string command =
        std::string(bin ? bin : ".") + "/velmora-save encrypt " + dir + "plain.txt " + dir + "com.velmora.game.gmdat.x";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines without the figures that depend on the machine's speed.
std::string withoutTimings(const std::string& text) {
    static const std::regex timing("\"(update|draw)_ms_(mean|max)\":[0-9.]+,|,\"rss_kb\":[0-9]+");
    return std::regex_replace(text, timing, "");
}

TEST(ProgramRun, TheSameSeedAndStepGiveTheSameRun) {
    const std::string args = "--autoplay --fixed-dt 0.0166667 --seed 5 --frames 900 --size 640x360 ";
    const std::string a = dataDirWithSave("same-a"), b = dataDirWithSave("same-b");
    ASSERT_EQ(runProgram(args + "--data-dir " + a + " --stats " + a + "stats.jsonl"), 0);
    ASSERT_EQ(runProgram(args + "--data-dir " + b + " --stats " + b + "stats.jsonl"), 0);
    const std::string first = readFile(a + "stats.jsonl"), second = readFile(b + "stats.jsonl");
    ASSERT_NE(first.find("\"distance\""), std::string::npos);
    EXPECT_NE(first.find("\"final\":true"), std::string::npos);
    EXPECT_EQ(withoutTimings(first), withoutTimings(second));
    // One line per game second and a last one.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 15 + 1);
}

struct Brightness {
    double sky = 0, ground = 0, centre = 0;
};

Brightness measure(const std::string& png) {
    Brightness b;
    const auto image = testing_support::readPicture(png);
    if (!image) return b;
    auto mean = [&](int y0, int y1, int x0, int x1) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = &image->rgba[static_cast<std::size_t>(y) * image->width * 4];
            for (int x = x0; x < x1; x += 4, ++n) sum += (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]) / 3.0;
        }
        return n ? sum / n : 0.0;
    };
    b.sky = mean(0, image->height / 8, 0, image->width);
    b.ground = mean(image->height * 3 / 4, image->height, 0, image->width);
    // Where the pause popup's card lies.
    b.centre = mean(image->height * 2 / 5, image->height * 3 / 5, image->width * 2 / 5, image->width * 3 / 5);
    return b;
}

TEST(ProgramRun, DayDuskAndNightScreenshotsDarkenTheWorldUnderTheHudAndThePausePopup) {
    // A sturdy creature, so that one run lasts into the night. The run starts
    // at frame 460, after the splash and the menu's ads popup, whose close
    // button the automatic player presses once it can: noon at frame 1149;
    // the pause from 1154 to 1214 holds the clock, so 18:30 falls at 2769
    // and 21:45 at 3579. The back key pauses again at 3584.
    const std::string dir =
        dataDirWithSave("screens", "max_health_upgrade=20\narmor_upgrade=20\nhealth_per_life_upgrade=20\n");
    std::ofstream(dir + "script.txt") << "1154 key back\n1214 key back\n3584 key back\n";
    const char* out = std::getenv("VELMORA_BINARY_DIR");
    const std::string shots = std::string(out ? out : ".") + "/run-screens/";
    std::system(("mkdir -p " + shots).c_str());
    ASSERT_EQ(runProgram("--autoplay --fixed-dt 0.0166667 --seed 3 --frames 3640 --size 1280x720 --data-dir " + dir +
                         " --script " + dir + "script.txt --screenshot 1149:" + shots + "day.png --screenshot 1199:" +
                         shots + "day_paused.png --screenshot 2769:" + shots + "dusk.png --screenshot 3579:" + shots +
                         "night.png --screenshot 3629:" + shots + "night_paused.png"),
              0);
    const Brightness day = measure(shots + "day.png"), dusk = measure(shots + "dusk.png"),
                     night = measure(shots + "night.png"), nightPaused = measure(shots + "night_paused.png"),
                     dayPaused = measure(shots + "day_paused.png");
    ASSERT_GT(day.sky, 0) << "the screenshots exist";
    ASSERT_GT(dayPaused.sky, 0);
    EXPECT_GT(day.sky, dusk.sky + 10) << "the sky darkens at dusk";
    EXPECT_GT(dusk.sky, night.sky) << "and more at night";
    EXPECT_GT(day.ground, night.ground + 10) << "the hills darken";
    EXPECT_GT(nightPaused.centre, night.centre + 60) << "the pause popup's light card lies over the night";
    EXPECT_GT(dayPaused.centre, 200) << "and over the day";
}

// How far the top row of a screenshot lies from the row below it, as the
// mean difference of its colour levels between a tenth and nine tenths of
// the width (clear of a letterbox bar at either side).
double topRowStep(const std::string& png) {
    const auto image = testing_support::readPicture(png);
    if (!image || image->height < 2) return -1;
    const std::uint8_t* top = image->rgba.data();
    const std::uint8_t* below = top + static_cast<std::size_t>(image->width) * 4;
    double sum = 0;
    int n = 0;
    for (int x = image->width / 10; x < image->width * 9 / 10; ++x, ++n) {
        for (int c = 0; c < 3; ++c) sum += std::abs(top[x * 4 + c] - below[x * 4 + c]);
    }
    return n ? sum / (3.0 * n) : -1;
}

// The run's canvas, scaled to the screen, covers its top row too, at
// qualities whose canvas height of the screen's aspect is not a whole number
// (the top of a run's frame is open sky, so the row matches the one below).
TEST(ProgramRun, TheRunsPictureReachesTheTopOfTheScreen) {
    const struct {
        const char* size;
        int quality;
    } cases[] = {{"1366x768", 90}, {"1280x720", 71}, {"1280x720", 70}};
    for (const auto& c : cases) {
        const std::string label = std::string(c.size) + " at " + std::to_string(c.quality) + " %";
        const std::string dir = dataDirWithSave("top-" + std::string(c.size) + "-" + std::to_string(c.quality),
                                                "graphics_quality=" + std::to_string(c.quality) + "\n");
        ASSERT_EQ(runProgram("--autoplay --fixed-dt 0.0166667 --seed 3 --frames 700 --size " + std::string(c.size) +
                             " --data-dir " + dir + " --screenshot 650:" + dir + "run.png"),
                  0)
            << label;
        const double step = topRowStep(dir + "run.png");
        ASSERT_GE(step, 0) << label << ": no screenshot";
        EXPECT_LT(step, 6) << label << ": the top row is not the run's picture";
    }
}

} // namespace
