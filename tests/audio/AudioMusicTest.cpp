// Background music streamed from OGG, on the manually clocked output: the
// 10 s track is many times what the stream keeps queued, so every position
// past the first second is only reached by refilling.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "audio/AudioTestSupport.h"
#include "engine/audio/AudioEngine.h"

using audio_test::files;
using audio_test::ManualClockTest;
using eng::AudioEngine;
using eng::AudioState;

namespace {

// One mix chunk of 1024 frames at 44.1 kHz lasts about 0.023 s; the rest is room for rounding.
constexpr float TOLERANCE = 0.03f;

TEST_F(ManualClockTest, AStreamedTrackPlaysOnPastWhatIsQueued) {
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, false));
    EXPECT_NEAR(AudioEngine::getBackgroundMusicDuration(), 10.0f, 0.01f);
    // Whole numbers are exact in a float, so this makes nine steps, from 1 s to 9 s. Checking at
    // each step shows where streaming broke off, and the ASSERTs stop at the first failure.
    for (float expected = 1.0f; expected <= 9.0f; expected += 1.0f) {
        AudioEngine::advanceClock(1.0f);
        ASSERT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PLAYING) << expected;
        ASSERT_NEAR(AudioEngine::getBackgroundMusicTime(), expected, TOLERANCE);
    }
    // 9 s plus 1.5 s is 10.5 s, past the end of the 10 s track.
    AudioEngine::advanceClock(1.5f);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::STOPPED); // the end of a single play
    EXPECT_EQ(AudioEngine::getBackgroundMusicTime(), 0.0f);
}

TEST_F(ManualClockTest, ALoopingTrackWrapsAround) {
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, true));
    // 11 s into a 10 s loop is 1 s into the second round.
    AudioEngine::advanceClock(11.0f);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PLAYING);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 1.0f, 0.2f); // the last buffer before the wrap may be short
}

// Seeks forward and then back, each time playing on for a while. Reaching the right time after the
// seek needs the data from the new place, not what was queued for the old one.
TEST_F(ManualClockTest, SeekingAStreamedTrackPlaysOnFromThere) {
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, false));
    AudioEngine::advanceClock(0.5f);
    AudioEngine::seekBackgroundMusic(7.5f);
    // Asked before the clock moves, so the new position must show at once and not only after the
    // next mix.
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 7.5f, TOLERANCE);
    AudioEngine::advanceClock(1.0f);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 8.5f, TOLERANCE);
    AudioEngine::seekBackgroundMusic(1.0f); // and back
    AudioEngine::advanceClock(0.5f);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 1.5f, TOLERANCE);
}

// The same target of 12 s in a 10 s track has two meanings: a loop wraps to 12 - 10 = 2 s, while a
// single play counts as finished.
TEST_F(ManualClockTest, SeekingPastTheEndWrapsALoopAndEndsASinglePlay) {
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, true));
    AudioEngine::seekBackgroundMusic(12.0f);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 2.0f, TOLERANCE);
    // Starts over the looping track without stopping it first; the new play's setting, not the old
    // one's, must decide what the seek does.
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, false));
    AudioEngine::seekBackgroundMusic(12.0f);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::STOPPED);
}

// Follows one track through pause, seek and resume. The clock runs on after both the pause and the
// seek, so a position that crept forward would be noticed.
TEST_F(ManualClockTest, PausedMusicHoldsItsPlaceAlsoWhenSoughtAndResumesFromIt) {
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, true));
    AudioEngine::advanceClock(2.0f);
    AudioEngine::pauseBackgroundMusic();
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PAUSED);
    const float held = AudioEngine::getBackgroundMusicTime();
    EXPECT_NEAR(held, 2.0f, TOLERANCE);
    AudioEngine::advanceClock(1.0f);
    EXPECT_EQ(AudioEngine::getBackgroundMusicTime(), held);
    // A seek while paused moves the place but must not start the music: after another second it is
    // still PAUSED at 5 s.
    AudioEngine::seekBackgroundMusic(5.0f);
    AudioEngine::advanceClock(1.0f);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PAUSED);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 5.0f, TOLERANCE);
    AudioEngine::resumeBackgroundMusic();
    AudioEngine::advanceClock(0.5f);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PLAYING);
    // Resuming goes on from the place sought, 5 + 0.5 = 5.5 s, not from the 2 s where the pause
    // began.
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 5.5f, TOLERANCE);
}

TEST_F(ManualClockTest, StoppingKeepsTheTracksDataUnlessToldToRelease) {
    // A copy of its own, since the test deletes the file and the shared tracks must stay for the
    // others.
    const std::string track = files().dir + "track.ogg";
    {
        std::ifstream in(files().music2, std::ios::binary);
        std::ofstream out(track, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(track, true));
    std::remove(track.c_str()); // from now on only the kept data can play it

    AudioEngine::stopBackgroundMusic(false);
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::STOPPED);
    EXPECT_TRUE(AudioEngine::isBackgroundMusicLoaded());
    // The file is gone by now, so this succeeds only if the stop above kept the track's data.
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(track, true));
    AudioEngine::advanceClock(0.5f);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 0.5f, TOLERANCE); // from the start again

    AudioEngine::stopBackgroundMusic(true);
    EXPECT_FALSE(AudioEngine::isBackgroundMusicLoaded());
    // With the data released and the file deleted there is nothing left to play from.
    EXPECT_FALSE(AudioEngine::playBackgroundMusic(track, true));
}

TEST_F(ManualClockTest, AnotherTrackReplacesTheFirstAndKeepsTheVolume) {
    // Set before any music plays. The value has to last through the first track and the change to
    // the second.
    AudioEngine::setBackgroundMusicVolume(0.3f);
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, true));
    AudioEngine::advanceClock(1.0f);
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music2, true));
    // The first track lasts 10 s, so a duration of 3 s shows that the second has taken its place.
    EXPECT_NEAR(AudioEngine::getBackgroundMusicDuration(), 3.0f, 0.01f);
    // The new track starts at 0 and does not take over the 1 s its predecessor had reached.
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 0.0f, TOLERANCE);
    EXPECT_FLOAT_EQ(AudioEngine::getBackgroundMusicVolume(), 0.3f);
    AudioEngine::setBackgroundMusicVolume(0.8f);
    EXPECT_FLOAT_EQ(AudioEngine::getBackgroundMusicVolume(), 0.8f);
}

// Tries a file that is not Ogg and one that does not exist. Both must be refused without leaving
// music half started or disturbing the effect already playing.
TEST_F(ManualClockTest, AnUnplayableTrackIsRefusedAndStopsNothingElse) {
    const int effect = AudioEngine::playEffect(files().effect, true);
    EXPECT_FALSE(AudioEngine::playBackgroundMusic(files().garbage, true));
    EXPECT_FALSE(AudioEngine::playBackgroundMusic(files().dir + "no-such-track.ogg", true));
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::STOPPED);
    EXPECT_EQ(AudioEngine::getEffectState(effect), AudioState::PLAYING);
    // Calls on music that is not there do nothing.
    AudioEngine::seekBackgroundMusic(3.0f);
    AudioEngine::resumeBackgroundMusic();
    EXPECT_EQ(AudioEngine::getBackgroundMusicTime(), 0.0f);
}

// Both sounds are driven by the same clock, so one advance of 0.5 s must move each by 0.5 s.
TEST_F(ManualClockTest, MusicAndEffectsRunSideBySide) {
    ASSERT_TRUE(AudioEngine::playBackgroundMusic(files().music, true));
    const int effect = AudioEngine::playEffect(files().effect);
    AudioEngine::advanceClock(0.5f);
    EXPECT_NEAR(AudioEngine::getEffectTime(effect), 0.5f, TOLERANCE);
    EXPECT_NEAR(AudioEngine::getBackgroundMusicTime(), 0.5f, TOLERANCE);
    AudioEngine::pauseAllEffects(); // effects only
    EXPECT_EQ(AudioEngine::getBackgroundMusicState(), AudioState::PLAYING);
}

} // namespace
