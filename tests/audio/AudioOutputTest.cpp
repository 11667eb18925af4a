// Real-time outputs. The tests run with ALSOFT_DRIVERS=null, so the default
// device is OpenAL Soft's null output; when OpenAL opens nothing at all, the
// engine mixes a silent output of its own. Both must keep time like a card:
// effects advance and end, music streams on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "audio/AudioTestSupport.h"
#include "engine/audio/AudioEngine.h"

using audio_test::files;
using eng::AudioDeviceKind;
using eng::AudioEngine;
using eng::AudioState;

namespace {

// Polls until `done` or 10 s of wall time have passed.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Plays an effect and music and checks that both move on their own.
// Returns a description of the first thing that went wrong, or "".
std::string soundsKeepTime() {
    const int id = AudioEngine::playEffect(files().effect); // 1 s
    if (id == AudioEngine::INVALID_ID) return "no effect";
    if (!waitUntil([id] { return AudioEngine::getEffectTime(id) > 0.1f; })) return "the effect's clock stands still";
    if (!waitUntil([id] { return AudioEngine::getEffectState(id) == AudioState::STOPPED; }))
        return "the effect never ends";
    if (!AudioEngine::playBackgroundMusic(files().music, false)) return "no music";
    // Past the buffers queued at the start: the audio thread refilled them.
    if (!waitUntil([] { return AudioEngine::getBackgroundMusicTime() > 1.0f; })) return "the music does not stream";
    return "";
}

TEST(AudioOutput, TheNullOutputKeepsTimeLikeASoundCard) {
    ASSERT_TRUE(AudioEngine::init(eng::AudioOutput::AUTOMATIC));
    EXPECT_NE(AudioEngine::getDeviceKind(), AudioDeviceKind::NONE);
    EXPECT_EQ(soundsKeepTime(), "");
    AudioEngine::end();
}

TEST(AudioOutput, WithNoOutputAtAllTheEngineMixesASilentOneInRealTime) {
    // In a fresh process: OpenAL Soft reads its driver list once, when it starts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
            const bool opened = AudioEngine::init(eng::AudioOutput::AUTOMATIC);
            const AudioDeviceKind kind = AudioEngine::getDeviceKind();
            const std::string problem = opened ? soundsKeepTime() : "no output";
            AudioEngine::end();
            // OpenAL's null output (if it reread the variable) serves as well.
            const bool fellBack = kind == AudioDeviceKind::SILENT_REAL_TIME || kind == AudioDeviceKind::DEVICE;
            std::fprintf(stderr, "result: %s\n", problem.empty() && fellBack ? "ok" : problem.c_str());
            std::exit(problem.empty() && fellBack ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "result: ok");
}

TEST(AudioOutput, TheFirstCallOpensTheOutputAndEndClosesIt) {
    AudioEngine::end();
    EXPECT_FALSE(AudioEngine::isInitialized());
    EXPECT_EQ(AudioEngine::getEffectState(1), AudioState::STOPPED); // a query opens nothing
    EXPECT_FALSE(AudioEngine::isInitialized());
    EXPECT_TRUE(AudioEngine::preloadEffect(files().effect));
    EXPECT_TRUE(AudioEngine::isInitialized());
    AudioEngine::end();
    EXPECT_FALSE(AudioEngine::isInitialized());
}

} // namespace
