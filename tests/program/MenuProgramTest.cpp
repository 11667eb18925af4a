// The menu in the whole program, headless and in fixed steps, from a fresh
// installation: the splash, the menu with the ads popup, its close button
// from the fifth second on, play, a run, and back to the menu through the
// pause popup; the back key in the main menu ends the program; autoplay
// starts its runs from the menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "RunProgram.h"
#include "app/AppDelegate.h"
#include "engine/app/Application.h"
#include "game/GameScene.h"
#include "menu/MenuScene.h"
#include "menu/MenuTestSeam.h"
#include "services/AdsPopup.h"
#include "shell/DesktopPlatform.h"
#include "shell/Runner.h"
#include "shell/services/DesktopServices.h"
#include "shell/services/LinkOpener.h"
#include "shell/UiAutomation.h"
#include "support/TestEnv.h"

namespace {

using program_test::readFile;
using program_test::Result;
using program_test::runProgram;
using program_test::writeFile;
using Status = shell::UiAutomation::PressStatus;

constexpr double STEP = 1.0 / 60;

// The "frame" of the last line of a --stats file.
long lastStatsFrame(const std::string& file) {
    const std::string text = readFile(file);
    const std::regex frame("\"frame\":([0-9]+)");
    long last = -1;
    for (std::sregex_iterator it(text.begin(), text.end(), frame), end; it != end; ++it) last = std::stol((*it)[1]);
    return last;
}

// What the player saw, frame by frame, of the way through the menu.
struct Journey {
    long splashFrame = -1;  // the first frame, under the splash
    long menuFrame = -1;    // the first menu
    long closeTriedAt = -1; // the first press of ads.close that was refused
    long closedAt = -1;     // the press that closed the ads popup
    long playAt = -1;       // the press of play
    long runFrame = -1;     // the first frame of the run
    long pausedAt = -1;     // the press of the pause button
    long backAt = -1;       // the press of the pause popup's menu button
    long secondMenuFrame = -1;
    bool secondMenuShowedAds = true;
};

TEST(MenuProgram, AFreshInstallationGoesFromTheSplashThroughTheMenuIntoARunAndBack) {
    const std::string dir = testing_support::tempDir("menu-journey");
    std::string error;
    auto options = shell::parseOptions({"--headless", "--fixed-dt", "0.0166667", "--frames", "3000", "--seed", "3",
                                        "--size", "960x540", "--data-dir", dir},
                                       error);
    ASSERT_TRUE(options) << error;
    Journey j;
    {
        shell::Runner runner(*options);
        AppDelegate delegate; // goes first at the end, as in main()
        runner.setFrameHook([&](long frame) {
            eng::Application& app = eng::Application::getInstance();
            eng::Scene* scene = app.getRunningScene();
            const std::string name = shell::UiAutomation::sceneName(scene);
            if (frame == 1 && name == "PreloadScene") j.splashFrame = frame;
            auto* menu = dynamic_cast<MenuScene*>(scene);
            auto* run = dynamic_cast<GameScene*>(scene);
            if (menu && j.runFrame < 0) {
                if (j.menuFrame < 0) j.menuFrame = frame;
                const Status close = runner.getUiAutomation().findPress("ads.close", 0).status;
                if (menu->getAdsPopup()->isShowing()) {
                    if (close == Status::LOCKED && j.closeTriedAt < 0 && frame > j.menuFrame + 60) {
                        j.closeTriedAt = frame;
                        runner.press("ads.close"); // refused: one line on stderr
                    } else if (close == Status::READY && j.closedAt < 0) {
                        j.closedAt = frame;
                        runner.press("ads.close");
                    }
                } else if (j.playAt < 0 && runner.getUiAutomation().findPress("menu.play", 0).status == Status::READY) {
                    j.playAt = frame;
                    runner.press("menu.play");
                }
            }
            if (run && j.runFrame < 0) j.runFrame = frame;
            // Three seconds into the run: pause, then the pause popup's menu
            // button once it can be pressed.
            if (run && j.pausedAt < 0 && frame == j.runFrame + 180) {
                j.pausedAt = frame;
                runner.press("hud.pause");
            }
            if (run && j.pausedAt >= 0 && j.backAt < 0 &&
                runner.getUiAutomation().findPress("pause.menu", 0).status == Status::READY) {
                j.backAt = frame;
                runner.press("pause.menu");
            }
            if (menu && j.backAt >= 0 && j.secondMenuFrame < 0) {
                j.secondMenuFrame = frame;
                j.secondMenuShowedAds = menu->getAdsPopup()->isShowing();
            }
            if (j.secondMenuFrame >= 0 && frame == j.secondMenuFrame + 60) app.end();
        });
        ASSERT_EQ(runner.run(delegate), 0);
    }
    EXPECT_EQ(j.splashFrame, 1) << "the splash comes first";
    // Two seconds of splash, counted in fixed steps.
    EXPECT_GE(j.menuFrame, 120);
    EXPECT_LE(j.menuFrame, 125);
    EXPECT_GT(j.closeTriedAt, 0) << "the close button was locked while counting down";
    // The menu (and its ads popup) came in the frame before the hook first
    // saw it running.
    const double closable = (j.closedAt - (j.menuFrame - 1)) * STEP;
    EXPECT_GE(closable, 5.0 - 1e-6);
    EXPECT_LE(closable, 5.2);
    ASSERT_GT(j.playAt, j.closedAt);
    // 0.35 s from the press (the finger is lifted a frame later) to the run.
    EXPECT_NEAR((j.runFrame - j.playAt) * STEP, 0.38, 0.05);
    ASSERT_GT(j.backAt, j.pausedAt) << "the pause popup's menu button";
    ASSERT_GT(j.secondMenuFrame, 0) << "back in the menu";
    // 0.33 s of fading in the menu's background and 0.1 s, from the release.
    EXPECT_NEAR((j.secondMenuFrame - j.backAt) * STEP, 0.47, 0.05);
    EXPECT_FALSE(j.secondMenuShowedAds) << "within three minutes of the first";
}

TEST(MenuProgram, AScriptClosesTheAdsPopupFromItsFifthSecondAndPlays) {
    // The menu comes at frame 121 and its ads popup can close five seconds on.
    const std::string dir = testing_support::tempDir("menu-script");
    writeFile(dir + "script.txt", "300 press ads.close\n"
                                  "440 press ads.close\n"
                                  "460 press menu.play\n");
    const Result r = runProgram("--headless --fixed-dt 0.0166667 --frames 560 --size 960x540 --data-dir " + dir +
                                " --script " + dir + "script.txt --ui-dump 200:" + dir +
                                "ads.json --ui-dump 450:" + dir + "menu.json --ui-dump 550:" + dir + "run.json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("velmora: press ads.close: locked\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("press menu.play"), std::string::npos) << r.output;

    const std::string ads = readFile(dir + "ads.json");
    EXPECT_NE(ads.find("\"scene\":\"menu\""), std::string::npos) << ads;
    EXPECT_NE(ads.find("\"name\":\"ads.close\""), std::string::npos) << ads;
    EXPECT_NE(ads.find("\"name\":\"ads.banner\""), std::string::npos) << ads;
    const std::string menu = readFile(dir + "menu.json");
    EXPECT_EQ(menu.find("\"name\":\"ads.close\""), std::string::npos) << "closed: " << menu;
    for (const char* name : {"menu.play", "menu.shop", "menu.highscores", "menu.settings"}) {
        EXPECT_NE(menu.find(std::string("\"name\":\"") + name + "\""), std::string::npos) << name << menu;
    }
    const std::string run = readFile(dir + "run.json");
    EXPECT_NE(run.find("\"scene\":\"GameScene\""), std::string::npos) << run;
}

// The ads popup's white screen covers the whole screen of an odd size too:
// its top row and its right column are as white as the ones beside them
// (clear of the close button in the top right corner and of the grey shade
// at the bottom).
TEST(MenuProgram, TheAdsPopupCoversAScreenOfAnOddSize) {
    for (const char* size : {"1281x721", "961x541"}) {
        const std::string dir = testing_support::tempDir(std::string("ads-cover-") + size);
        const Result r = runProgram("--headless --fixed-dt 0.0166667 --frames 200 --size " + std::string(size) +
                                    " --data-dir " + dir + " --screenshot 190:" + dir + "ads.png");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto image = testing_support::readPicture(dir + "ads.png");
        ASSERT_TRUE(image) << size << ": no screenshot";
        auto darkest = [&image](int x, int y) {
            const std::uint8_t* p = &image->rgba[static_cast<std::size_t>((y * image->width + x) * 4)];
            return static_cast<int>(std::min({p[0], p[1], p[2]}));
        };
        int topRow = 255, belowTop = 255, rightColumn = 255, besideRight = 255;
        for (int x = image->width / 10; x < image->width * 7 / 10; ++x) {
            topRow = std::min(topRow, darkest(x, 0));
            belowTop = std::min(belowTop, darkest(x, 1));
        }
        for (int y = image->height / 4; y < image->height / 2; ++y) {
            rightColumn = std::min(rightColumn, darkest(image->width - 1, y));
            besideRight = std::min(besideRight, darkest(image->width - 2, y));
        }
        EXPECT_GE(belowTop, 250) << size << ": the popup's white screen is not shown";
        EXPECT_GE(topRow, 250) << size << ": the top row shows what lies under the popup";
        EXPECT_GE(besideRight, 250) << size;
        EXPECT_GE(rightColumn, 250) << size << ": the right column shows what lies under the popup";
    }
}

// Up and Right tap the right half (the layer switch). On the menu that tap
// lands on the ads popup's banner, which opens the apps page when pressed;
// the keys' finger is a second hand, which presses no button. A click on the
// same spot is the control: it opens the page.
TEST(MenuProgram, TheSwitchKeysLeaveTheMenusButtonsAlone) {
    for (const bool click : {false, true}) {
        const std::string dir = testing_support::tempDir(click ? "switch-key-click" : "switch-key");
        std::string error;
        auto options = shell::parseOptions(
            {"--headless", "--fixed-dt", "0.0166667", "--frames", "1000", "--seed", "3", "--size", "1280x720",
             "--data-dir", dir},
            error);
        ASSERT_TRUE(options) << error;
        std::size_t opened = 0;
        long sentAt = -1;
        MenuSceneTestSeam::forgetPopups(); // the first menu of a start shows the ads popup
        {
            shell::Runner runner(*options);
            AppDelegate delegate;
            runner.setFrameHook([&](long frame) {
                auto* menu = dynamic_cast<MenuScene*>(eng::Application::getInstance().getRunningScene());
                const bool showing = menu && menu->getAdsPopup()->isShowing();
                // The click at the right half's middle, or the Right key.
                auto send = [click](bool down) {
                    SDL_Event event{};
                    if (click) {
                        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                        event.button.button = SDL_BUTTON_LEFT;
                        event.button.x = 960;
                        event.button.y = 360;
                    } else {
                        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                        event.key.keysym.sym = SDLK_RIGHT;
                    }
                    SDL_PushEvent(&event);
                };
                if (sentAt < 0 && showing && frame > 200) {
                    sentAt = frame;
                    send(true);
                } else if (sentAt >= 0 && frame == sentAt + 1) {
                    send(false);
                } else if (sentAt >= 0 && frame == sentAt + 30) {
                    runner.getPlatform().waitUntilIdle();
                    opened = runner.getServices()->getLinkOpener().requests().size();
                    eng::Application::getInstance().end();
                }
            });
            ASSERT_EQ(runner.run(delegate), 0);
        }
        ASSERT_GT(sentAt, 0) << "the ads popup showed";
        EXPECT_EQ(opened, click ? 1u : 0u) << (click ? "the click on the banner" : "the Right key");
    }
}

// A script's back key on the leaderboard closes it, as the keyboard's does,
// and the game goes on: it went past the screen to the menu, which ended the
// game.
TEST(MenuProgram, AScriptsBackKeyClosesTheLeaderboard) {
    const std::string dir = testing_support::tempDir("script-back-board");
    writeFile(dir + "script.txt", "440 press ads.close\n470 press menu.highscores\n520 key back\n");
    const Result r = runProgram("--headless --fixed-dt 0.0166667 --seed 3 --frames 600 --size 1280x720 --data-dir " +
                                dir + " --script " + dir + "script.txt --ui-dump 515:" + dir + "board.json --ui-dump 560:" +
                                dir + "after.json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(readFile(dir + "board.json").find("leaderboard.close"), std::string::npos) << "the board was open";
    const std::string after = readFile(dir + "after.json");
    ASSERT_FALSE(after.empty()) << "the game went on\n" << r.output;
    EXPECT_EQ(after.find("leaderboard.close"), std::string::npos);
    EXPECT_NE(after.find("menu.play"), std::string::npos);
}

TEST(MenuProgram, TheBackKeyInTheMainMenuEndsTheProgram) {
    const std::string dir = testing_support::tempDir("menu-back");
    writeFile(dir + "script.txt", "440 press ads.close\n"
                                  "470 key back\n");
    const Result r = runProgram("--headless --fixed-dt 0.0166667 --frames 3000 --size 640x360 --data-dir " + dir +
                                " --script " + dir + "script.txt --stats " + dir + "stats.jsonl");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const long last = lastStatsFrame(dir + "stats.jsonl");
    EXPECT_GE(last, 470);
    EXPECT_LE(last, 475) << "ended right after the back key, not at --frames";
}

TEST(MenuProgram, TheBackKeyWhileTheAdsPopupCountsDownDoesNothing) {
    const std::string dir = testing_support::tempDir("menu-back-ads");
    writeFile(dir + "script.txt", "200 key back\n");
    const Result r = runProgram("--headless --fixed-dt 0.0166667 --frames 300 --size 640x360 --data-dir " + dir +
                                " --script " + dir + "script.txt --stats " + dir + "stats.jsonl");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(lastStatsFrame(dir + "stats.jsonl"), 300);
}

TEST(MenuProgram, AutoplayStartsItsRunFromTheMenu) {
    const std::string dir = testing_support::tempDir("menu-autoplay");
    const Result r = runProgram("--headless --autoplay --fixed-dt 0.0166667 --frames 700 --size 640x360 --data-dir " +
                                dir + " --ui-dump 300:" + dir + "menu.json --ui-dump 690:" + dir + "run.json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("velmora: press"), std::string::npos) << "autoplay presses only what it can" << r.output;
    EXPECT_NE(readFile(dir + "menu.json").find("\"scene\":\"menu\""), std::string::npos);
    EXPECT_NE(readFile(dir + "run.json").find("\"scene\":\"GameScene\""), std::string::npos)
        << readFile(dir + "run.json");
}

} // namespace
