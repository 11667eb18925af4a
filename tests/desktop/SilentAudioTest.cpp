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

// Runs the game headless for `frames` frames with OpenAL pointed at the
// missing card, with a UI dump of its last frame; its output, and the dump.
struct SilentRun {
    testing_support::CommandResult run;
    std::string dump;
};

SilentRun runWithoutSound(const std::string& name, int frames, const std::string& options) {
    const std::string dir = testing_support::tempDir(name);
    std::ofstream(dir + "alsoft.conf") << "[general]\ndrivers = alsa\n[alsa]\ndevice = hw:99,0\n";
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    SilentRun result;
    result.run = runCommand("ALSOFT_CONF=" + shellQuoted(dir + "alsoft.conf") + " ALSOFT_DRIVERS=alsa " +
                            shellQuoted(std::string(bin ? bin : ".") + "/velmora") +
                            " --headless --fixed-dt 0.0166667 --size 640x360 --frames " + std::to_string(frames) + " " +
                            options + " --data-dir " + shellQuoted(dir + "data") + " --ui-dump " +
                            std::to_string(frames - 1) + ":" + shellQuoted(dir + "dump.json"));
    std::ifstream dump(dir + "dump.json");
    result.dump.assign((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    return result;
}

TEST(SilentAudio, NoSoundDeviceIsOneLineAndTheGamePlaysOn) {
    const SilentRun menu = runWithoutSound("silent-audio", 140, "");
    EXPECT_EQ(menu.run.exitCode, 0) << menu.run.output;
    EXPECT_EQ(menu.run.output, "velmora: no audio device; playing silently\n");
    EXPECT_NE(menu.dump.find("\"name\":\"menu.play\""), std::string::npos) << "the menu came, its music silent";
}

// A run makes the physics world, whose library greets the terminal when it
// is built with its debug checks: the player sees only the game's line.
TEST(SilentAudio, ARunPrintsNothingButTheGamesOwnLine) {
    const SilentRun run = runWithoutSound("quiet-run", 700, "--autoplay");
    EXPECT_EQ(run.run.exitCode, 0) << run.run.output;
    EXPECT_EQ(run.run.output, "velmora: no audio device; playing silently\n");
    EXPECT_NE(run.dump.find("\"scene\":\"GameScene\""), std::string::npos) << "a run was played\n"
                                                                           << run.dump.substr(0, 200);
}

} // namespace
