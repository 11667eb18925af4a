// A desktop without a sound device: the game starts, plays silently and says
// so in one line, and nothing that the audio libraries print while they look
// for a device reaches the terminal. OpenAL is pointed at a sound card that
// no machine has (ALSA's card 99), so ALSA and OpenAL complain as they do on
// a machine without one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/Command.h"
#include "support/TestEnv.h"

namespace {

using testing_support::runCommand;
using testing_support::shellQuoted;

TEST(SilentAudio, NoSoundDeviceIsOneLineAndTheGamePlaysOn) {
    const std::string dir = testing_support::tempDir("silent-audio");
    std::ofstream(dir + "alsoft.conf") << "[general]\ndrivers = alsa\n[alsa]\ndevice = hw:99,0\n";
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    const testing_support::CommandResult run =
        runCommand("ALSOFT_CONF=" + shellQuoted(dir + "alsoft.conf") + " ALSOFT_DRIVERS=alsa " +
                   shellQuoted(std::string(bin ? bin : ".") + "/velmora") +
                   " --headless --fixed-dt 0.0166667 --frames 140 --size 640x360 --data-dir " +
                   shellQuoted(dir + "data") + " --ui-dump 139:" + shellQuoted(dir + "menu.json"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "velmora: no audio device; playing silently\n");
    std::ifstream dump(dir + "menu.json");
    const std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"name\":\"menu.play\""), std::string::npos) << "the menu came, its music silent";
}

// A run makes the physics world, whose library greets the terminal when it
// is built with its debug checks: the player sees only the game's line.
TEST(SilentAudio, ARunPrintsNothingButTheGamesOwnLine) {
    const std::string dir = testing_support::tempDir("quiet-run");
    std::ofstream(dir + "alsoft.conf") << "[general]\ndrivers = alsa\n[alsa]\ndevice = hw:99,0\n";
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    const testing_support::CommandResult run =
        runCommand("ALSOFT_CONF=" + shellQuoted(dir + "alsoft.conf") + " ALSOFT_DRIVERS=alsa " +
                   shellQuoted(std::string(bin ? bin : ".") + "/velmora") +
                   " --headless --fixed-dt 0.0166667 --frames 700 --size 640x360 --autoplay --data-dir " +
                   shellQuoted(dir + "data") + " --ui-dump 699:" + shellQuoted(dir + "run.json"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "velmora: no audio device; playing silently\n");
    std::ifstream dump(dir + "run.json");
    const std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"scene\":\"GameScene\""), std::string::npos) << "a run was played\n" << text.substr(0, 200);
}

} // namespace
