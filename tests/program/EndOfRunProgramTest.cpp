// The end of a run in the whole program, headless and in fixed steps: the
// automatic player starts the run from the menu and gives up ten seconds
// into it, the creature dies, the continue offer counts down into the
// results, "results.restart" starts the next run, and the save and the local
// game-services account hold what the run left.
// Screenshots of the offer and of the results, with and without a new
// highscore, go to build/run-screens/.

#include <gtest/gtest.h>


#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "app/AppDelegate.h"
#include "core/GameState.h"
#include "engine/app/Application.h"
#include "game/Character.h"
#include "game/ContinueOffer.h"
#include "game/GameScene.h"
#include "game/ResultsPopup.h"
#include "shell/Runner.h"
#include "shell/UiAutomation.h"
#include "support/TestEnv.h"
#include "ui/Popup.h"

namespace {

using program_test::binaryDir;
using program_test::dataDirWithSave;
using program_test::readFile;
using Status = shell::UiAutomation::PressStatus;

// The save's entries, read back with the save tool: key to value as stored.
std::map<std::string, std::string> saveOf(const std::string& dir) {
    std::map<std::string, std::string> entries;
    FILE* pipe = popen((binaryDir() + "/velmora-save show " + dir + "com.velmora.game.gmdat.x").c_str(), "r");
    if (!pipe) return entries;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return entries;
}

std::optional<shell::Options> options(const std::vector<std::string>& args) {
    std::string error;
    auto parsed = shell::parseOptions(args, error);
    EXPECT_TRUE(parsed) << error;
    return parsed;
}

GameScene* runningRun() { return dynamic_cast<GameScene*>(eng::Application::getInstance().getRunningScene()); }

// What the test saw of the first run's end, frame by frame.
struct EndOfRun {
    long runFrame = -1;        // the first frame of the first run
    long offerFrame = -1;      // the continue offer came
    long resultsFrame = -1;    // the results came
    long countedFrame = -1;    // the results had counted
    long nextRunFrame = -1;    // the next run began
    bool restartReady = false; // "results.restart" could be pressed once counted
    int berriesAtDeath = -1;
    int price = -1;
    int berries = -1, highscore = -1, topDistance = -1; // the player state at the results
    float distance = 0;                                 // metres of the run
    std::map<std::string, std::string> save;            // the save when the next run began
    std::string account;                                // game_services.json then
    bool secondResults = false;                         // the second run's results were shot
};

// The mean brightness of a box of a PNG (fractions of its size, origin at
// the top left); -1 when it cannot be read.
double brightness(const std::string& png, double x0, double y0, double x1, double y1) {
    const auto image = testing_support::readPicture(png);
    if (!image) return -1;
    double sum = 0;
    long n = 0;
    for (int y = static_cast<int>(y0 * image->height); y < static_cast<int>(y1 * image->height); ++y) {
        const std::uint8_t* row = &image->rgba[static_cast<std::size_t>(y) * image->width * 4];
        for (int x = static_cast<int>(x0 * image->width); x < static_cast<int>(x1 * image->width); ++x, ++n) {
            sum += (row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]) / 3.0;
        }
    }
    return n ? sum / static_cast<double>(n) : -1;
}

TEST(EndOfRunProgram, AnAutoplayedRunDiesCountsDownIntoTheResultsAndRestartsWhatTheSaveAndTheAccountKeep) {
    // Signed in before, so the game signs in at start-up and uploads.
    const std::string dir = dataDirWithSave("end-of-run", "tutorials=\"11111111\"\nautomatic_game_services_login=1");
    const std::string shots = binaryDir() + "/run-screens/";
    std::system(("mkdir -p " + shots).c_str());
    for (const char* name : {"continue_offer.png", "results_new_highscore.png", "results.png"})
        std::remove((shots + name).c_str());
    auto parsed =
        options({"--headless", "--autoplay", "--autoplay-give-up-after", "10", "--fixed-dt", "0.0166667", "--seed", "5",
                 "--frames", "12000", "--size", "640x360", "--data-dir", dir, "--stats", dir + "stats.jsonl"});
    ASSERT_TRUE(parsed);
    EndOfRun e;
    {
        shell::Runner runner(*parsed);
        AppDelegate delegate;
        const GameScene* current = nullptr; // compared, never used once replaced
        int runs = 0;
        long offerOpaque = -1, resultsFrame = -1;
        int framesAfterSecondResults = 0;
        runner.setFrameHook([&](long frame) {
            GameScene* scene = runningRun();
            if (!scene) return;
            if (scene != current) {
                current = scene;
                ++runs;
                offerOpaque = resultsFrame = -1;
                if (runs == 1) e.runFrame = frame;
                if (runs == 2) {
                    e.nextRunFrame = frame;
                    e.save = saveOf(dir);
                    e.account = readFile(dir + "game_services.json");
                    // The second run cannot beat the highscore.
                    GameState::setHighscore(1000000);
                }
            }
            const ContinueOffer* offer = scene->getContinueOffer();
            ResultsPopup* results = scene->getResultsPopup();
            if (offerOpaque < 0 && offer->getPopup()->isShowing() && offer->getPopup()->getOpacity() == 255) {
                offerOpaque = frame;
            }
            if (runs == 1 && offerOpaque >= 0 && frame == offerOpaque + 90)
                runner.requestScreenshot(shots + "continue_offer.png");
            if (runs == 1 && e.offerFrame < 0 && offer->getPopup()->isShowing()) {
                e.offerFrame = frame;
                e.berriesAtDeath = GameState::getNumBerries();
                e.price = offer->getPrice();
            }
            if (resultsFrame < 0 && results->isShowing()) {
                resultsFrame = frame;
                if (runs == 1) {
                    e.resultsFrame = frame;
                    e.berries = GameState::getNumBerries();
                    e.highscore = GameState::getHighscore();
                    e.topDistance = GameState::getTopDistance();
                    e.distance = scene->getCharacter()->getPassedDistanceInMeters();
                }
            }
            if (resultsFrame >= 0 && results->hasCounted() && (runs == 1 ? e.countedFrame < 0 : !e.secondResults)) {
                // The autoplay presses restart in this frame: the picture
                // shows the counted results.
                runner.requestScreenshot(shots + (runs == 1 ? "results_new_highscore.png" : "results.png"));
                if (runs == 1) {
                    e.countedFrame = frame;
                    e.restartReady = runner.getUiAutomation().findPress("results.restart", 0).status == Status::READY;
                } else {
                    e.secondResults = true;
                }
            }
            // The picture is written once the frame is drawn.
            if (e.secondResults && ++framesAfterSecondResults == 3) eng::Application::getInstance().end();
        });
        ASSERT_EQ(runner.run(delegate), 0);
    }
    ASSERT_GT(e.runFrame, 0) << "the autoplay started a run from the menu";
    ASSERT_GT(e.offerFrame, e.runFrame + 10 * 60) << "it died after it gave up, and the offer came";
    ASSERT_LT(e.berriesAtDeath, e.price) << "too few berries: the autoplay lets the countdown run";
    ASSERT_GT(e.resultsFrame, e.offerFrame);
    EXPECT_NEAR((e.resultsFrame - e.offerFrame) / 60.0, 5.75, 0.1) << "the countdown ended in the results";
    ASSERT_GT(e.countedFrame, e.resultsFrame);
    EXPECT_TRUE(e.restartReady);
    ASSERT_GT(e.nextRunFrame, e.countedFrame) << "results.restart started the next run";
    EXPECT_LT(e.nextRunFrame - e.countedFrame, 20);
    EXPECT_TRUE(e.secondResults) << "the second run ended too";

    ASSERT_TRUE(e.save.count("num_berries") && e.save.count("top_distance") && e.save.count("highscore"));
    EXPECT_EQ(e.save.at("num_berries"), std::to_string(e.berries)) << "the run's berries";
    EXPECT_EQ(e.topDistance, static_cast<int>(std::round(e.distance)));
    EXPECT_EQ(e.save.at("top_distance"), std::to_string(e.topDistance)) << "its distance, the best";
    EXPECT_EQ(e.save.at("highscore"), std::to_string(e.highscore));
    ASSERT_GT(e.highscore, 0);
    rapidjson::Document account;
    account.Parse(e.account.c_str());
    ASSERT_TRUE(account.IsObject()) << e.account;
    EXPECT_TRUE(account["signedIn"].IsTrue());
    EXPECT_EQ(account["leaderboards"]["scores"].GetInt64(), e.highscore) << "the highscore was uploaded";
    EXPECT_EQ(account["leaderboards"]["distance"].GetInt64(), e.topDistance);

    // The statistics count the restarted run as a run of its own.
    std::vector<int> runsSeen;
    std::istringstream stats(readFile(dir + "stats.jsonl"));
    for (std::string line; std::getline(stats, line);) {
        const auto at = line.find("\"run\":");
        const int run = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
        if (run > 0 && (runsSeen.empty() || runsSeen.back() != run)) runsSeen.push_back(run);
    }
    ASSERT_GE(runsSeen.size(), 2u);
    EXPECT_EQ(runsSeen[0], 1);
    EXPECT_EQ(runsSeen[1], 2);

    // The cards are light panels over the blurred world.
    for (const char* name : {"continue_offer.png", "results_new_highscore.png", "results.png"}) {
        const double card = brightness(shots + name, 0.4, 0.4, 0.6, 0.6);
        const double edge = brightness(shots + name, 0, 0.45, 0.05, 0.55);
        ASSERT_GE(card, 0) << name << " was written";
        EXPECT_GT(card, edge) << name;
    }
}

} // namespace
