// The sound engine over the engine's real audio service (its manually clocked
// silent output) and the desktop shell's audio support methods.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/OggFixture.h"
#include "engine/app/Application.h"
#include "engine/audio/AudioEngine.h"
#include "engine/io/FileUtils.h"
#include "shell/AudioSupport.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "support/TestEnv.h"

namespace {

using eng::AudioEngine;
using eng::AudioState;

// Gives each test two tones on disk, a metadata file that lists them, and the audio service on its
// manual clock underneath the sound engine.
class EngineAudio : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Application::getInstance();
        const std::string dir = testing_support::tempDir("engine-audio");
        std::filesystem::create_directories(dir + "sounds");
        ASSERT_FALSE(audio_test::writeTone(dir + "sounds/tone.ogg", 2.0f).empty());
        ASSERT_FALSE(audio_test::writeTone(dir + "sounds/music_test.ogg", 4.0f, 2).empty());
        // The lengths are in milliseconds and match the 2 s and 4 s tones above. The temporary
        // stream closes at the end of the statement, so the file is complete before init reads it.
        std::ofstream(dir + "sounds/metadata.csv") << "tone;2000\nmusic_test;4000\n";
        eng::FileUtils::getInstance()->setSearchPaths({dir});
        ASSERT_TRUE(AudioEngine::init(eng::AudioOutput::MANUAL_CLOCK));
        SoundEngineImpl::setBackend(nullptr); // the engine's audio service
        SoundEngine::init();
    }
    void TearDown() override {
        // Done after each test, installed or not, because the test that runs without the support
        // methods relies on no earlier one having left them in place.
        shell::AudioSupport::uninstall();
        SoundEngine::deinit();
        eng::FileUtils::getInstance()->setSearchPaths({});
        eng::Application::destroyInstance();
    }
};

TEST_F(EngineAudio, WithoutTheShellsSupportMethodsEffectVolumeAndSeekingDoNothing) {
    const int id = SoundEngine::play("tone", true, 1.0f);
    ASSERT_GT(id, 0);
    SoundEngine::setVolume(id, 0.25f);
    SoundEngine::seekTo(id, 1.5f);
    // Still the gain given to play: the 0.25 did not reach the service.
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(id), 1.0f);
    EXPECT_LT(AudioEngine::getEffectTime(id), 0.1f);
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(id), 1.5f) << "the engine's own clock still moves";
}

TEST_F(EngineAudio, TheShellsSupportMethodsSetEffectVolumeAndSeekEffectsAndMusic) {
    shell::AudioSupport::install();
    const int id = SoundEngine::play("tone", true, 1.0f);
    ASSERT_EQ(SoundEngine::playMusic("music_test", true, 0.5f), SoundEngine::MUSIC_ID);
    EXPECT_FLOAT_EQ(AudioEngine::getBackgroundMusicVolume(), 0.5f);

    SoundEngine::setVolume(id, 0.25f);
    // 1.5 s lies inside the 2 s tone and 3 s inside the 4 s track, so neither seek runs past an
    // end or wraps.
    SoundEngine::seekTo(id, 1.5f);
    SoundEngine::seekMusicTo(3.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(id), 0.25f);
    EXPECT_NEAR(AudioEngine::getEffectTime(id), 1.5f, 0.03f);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 3.0f, 0.03f);

    // Muting shows in the service as a change of the effect's volume, here from 0.25 to exactly 0.
    SoundEngine::muteSounds();
    EXPECT_EQ(AudioEngine::getEffectVolume(id), 0.0f);
}

TEST_F(EngineAudio, PauseAllPausesTheServiceAndDeinitShutsItDown) {
    const int id = SoundEngine::play("tone", true, 1.0f);
    SoundEngine::playMusic("music_test", true, 1.0f);
    SoundEngine::pauseAll();
    // The states are asked of the service itself, so the check does not rest on the sound engine's
    // own lists.
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PAUSED);
    SoundEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PLAYING);
    // TearDown calls deinit again after this, so the shutdown runs twice in this test.
    SoundEngine::deinit();
    EXPECT_FALSE(AudioEngine::isInitialized());
}

} // namespace
