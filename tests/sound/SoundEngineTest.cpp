// Playing, stopping, pausing, muting, fading and the clock of the sound
// engine, observed through a fake back-end.

#include <gtest/gtest.h>

#include <cmath>

#include "SoundTestSupport.h"
#include "engine/event/EventDispatcher.h"
#include "sound/SoundEngine.h"

namespace {

using sound_test::SoundEngineTest;
constexpr int MUSIC = SoundEngine::MUSIC_ID;

// Starts the engine over the default metadata and empties the call list, so that a test finds in
// it what its own actions caused.
class Playing : public SoundEngineTest {
protected:
    void SetUp() override {
        SoundEngineTest::SetUp();
        start(METADATA);
        backend().calls.clear(); // the preloading
    }
    const FakeSoundBackend::Effect& effect(int id) { return backend().effect(id); }
};

// --- Starting and stopping -------------------------------------------------------------------

TEST_F(Playing, AnEffectStartsWithItsLoopFlagPitchOnePanZeroAndTheGivenGain) {
    const int id = SoundEngine::play("jump", true, 0.4f);
    ASSERT_GT(id, 0);
    EXPECT_EQ(effect(id).file, "sounds/jump.ogg");
    EXPECT_TRUE(effect(id).loop);
    EXPECT_EQ(effect(id).pitch, 1.0f);
    EXPECT_EQ(effect(id).pan, 0.0f);
    EXPECT_FLOAT_EQ(effect(id).volume, 0.4f);
    EXPECT_TRUE(SoundEngine::isRunning(id));
}

TEST_F(Playing, UnknownNamesAndRefusedEffectsGiveMinusOneAndJoinNoList) {
    EXPECT_EQ(SoundEngine::play("not_listed"), -1);
    EXPECT_TRUE(backend().calls.empty());
    // berry is registered, unlike the name above, so this refusal comes from the back-end: the
    // call is made, and the -1 results from its answer.
    backend().refusedFiles.insert("sounds/berry.ogg");
    EXPECT_EQ(SoundEngine::play("berry"), -1);
    EXPECT_FALSE(SoundEngine::isRunning(-1));
    SoundEngine::stop(-1); // callers keep -1 as their id
    SoundEngine::setVolume(-1, 0.5f);
    // The refused play is still the last call, which shows that stop and setVolume on -1 sent
    // nothing.
    EXPECT_EQ(backend().calls.back(), "playEffect sounds/berry.ogg");
}

TEST_F(Playing, MusicStartsAsTheBackgroundTrackWithItsVolume) {
    EXPECT_EQ(SoundEngine::playMusic("music_spring", true, 0.6f), MUSIC);
    EXPECT_EQ(backend().music.file, "sounds/music_spring.ogg");
    EXPECT_TRUE(backend().music.loop);
    EXPECT_FLOAT_EQ(backend().music.volume, 0.6f);
}

TEST_F(Playing, MusicReplacesTheMusicThatPlaysAndMinusTwoAddressesTheNewest) {
    SoundEngine::playMusic("music_menu", true, 1.0f);
    // Moves the first track's clock to 1 s, so the 0 read further down can belong to the new track
    // alone.
    run(1.0f);
    backend().calls.clear();
    SoundEngine::playMusic("music_spring", false, 0.5f);
    EXPECT_EQ(backend().calls,
              (std::vector<std::string>{"stopBackgroundMusic keep", "playBackgroundMusic sounds/music_spring.ogg",
                                        "setBackgroundMusicVolume 0.5"}));
    // The new track's clock starts at 0 and it does not loop: it is the one
    // in the list.
    EXPECT_EQ(SoundEngine::getMusicElapsedTime(), 0.0f);
    // The fade looks its sound up by MUSIC_ID. The volume rising from 0.5 to 1 shows that the
    // lookup found a track that is still listed.
    SoundEngine::fadeMusicVolumeTo(1.0f, 0.0f);
    frame(0.1f);
    EXPECT_FLOAT_EQ(backend().music.volume, 1.0f);
    SoundEngine::stopMusic();
    // If the replaced menu track were still in the list, the id would still count as running here.
    EXPECT_FALSE(SoundEngine::isRunning(MUSIC));
    EXPECT_FALSE(backend().music.playing);
    EXPECT_FALSE(backend().music.released) << "a stop keeps the track's data";
}

TEST_F(Playing, StopEndsTheSoundInTheBackEndAndLeavesTheList) {
    const int a = SoundEngine::play("jump");
    const int b = SoundEngine::play("berry");
    SoundEngine::stop(a);
    EXPECT_TRUE(effect(a).stopped);
    EXPECT_FALSE(SoundEngine::isRunning(a));
    EXPECT_TRUE(SoundEngine::isRunning(b));
    backend().calls.clear();
    SoundEngine::stop(a);
    EXPECT_TRUE(backend().calls.empty()) << "a second stop finds nothing";
}

// --- Muting ------------------------------------------------------------------------------------

TEST_F(Playing, AnEffectStartedWhileMutedIsSilentAndGetsItsVolumeOnUnmute) {
    SoundEngine::muteSounds();
    const int id = SoundEngine::play("jump", false, 0.8f);
    // The back-end gets 0 while the engine keeps the 0.8, which is what unmuting then sends.
    EXPECT_EQ(effect(id).volume, 0.0f);
    SoundEngine::unmuteSounds();
    EXPECT_FLOAT_EQ(effect(id).volume, 0.8f);
}

TEST_F(Playing, VolumeWhileMutedIsOnlyStoredAndHeardAfterUnmuting) {
    const int id = SoundEngine::play("jump", true, 1.0f);
    SoundEngine::muteSounds();
    EXPECT_EQ(effect(id).volume, 0.0f);
    backend().calls.clear();
    SoundEngine::setVolume(id, 0.3f);
    // The back-end is at 0 already and must stay there, so the new volume causes no call until the
    // unmute.
    EXPECT_TRUE(backend().calls.empty());
    SoundEngine::unmuteSounds();
    EXPECT_FLOAT_EQ(effect(id).volume, 0.3f);
}

TEST_F(Playing, EffectsAndMusicAreMutedSeparately) {
    const int id = SoundEngine::play("wind", true, 0.7f);
    SoundEngine::muteMusic();
    SoundEngine::playMusic("music_spring", true, 0.9f);
    EXPECT_EQ(backend().music.volume, 0.0f) << "music started while muted is silent";
    EXPECT_FLOAT_EQ(effect(id).volume, 0.7f) << "effects are not touched";
    SoundEngine::muteSounds();
    // Brings back the music with the 0.9 it was given while muted; the effect stays at 0 because
    // its own mute is still on.
    SoundEngine::unmuteMusic();
    EXPECT_FLOAT_EQ(backend().music.volume, 0.9f);
    EXPECT_EQ(effect(id).volume, 0.0f);
    SoundEngine::unmuteSounds();
    EXPECT_FLOAT_EQ(effect(id).volume, 0.7f);
}

// --- Fades -------------------------------------------------------------------------------------

TEST_F(Playing, AFadeMovesTheVolumeLinearlyFrameByFrame) {
    const int id = SoundEngine::play("wind", true, 1.0f);
    SoundEngine::fadeVolumeTo(id, 0.0f, 0.5f);
    // Going from 1 to 0 in 0.5 s is 2 per second, so a frame of 0.1 s takes off 0.2.
    const float expected[] = {0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
    for (const float volume : expected) {
        frame(0.1f);
        EXPECT_NEAR(effect(id).volume, volume, 1e-5f);
    }
    EXPECT_TRUE(SoundEngine::isRunning(id)) << "without stopAtEnd the sound plays on";
}

TEST_F(Playing, AFadeWithStopEndsTheSoundWhenItIsDone) {
    SoundEngine::playMusic("music_spring", true, 1.0f);
    SoundEngine::fadeMusicVolumeTo(0.0f, 0.5f, true);
    // After 0.4 s the 0.5 s fade is still under way. The next 0.2 s end at 0.6 s, a whole frame
    // past its end, so rounding in the summed steps cannot decide the result.
    run(0.4f);
    EXPECT_TRUE(SoundEngine::isRunning(MUSIC));
    run(0.2f);
    EXPECT_FALSE(SoundEngine::isRunning(MUSIC));
    EXPECT_FALSE(backend().music.playing);
    EXPECT_EQ(backend().music.volume, 0.0f);
}

TEST_F(Playing, AFadeOfZeroSecondsTakesEffectOnTheNextFrame) {
    const int keep = SoundEngine::play("wind", true, 1.0f);
    const int gone = SoundEngine::play("jump", true, 1.0f);
    SoundEngine::fadeVolumeTo(keep, 0.25f, 0.0f);
    SoundEngine::fadeVolumeTo(gone, 0.0f, 0.0f, true);
    EXPECT_EQ(effect(keep).volume, 1.0f) << "nothing changes before the frame";
    // The length of this frame does not matter, since a fade of zero seconds reaches its target in
    // the first update.
    frame(1 / 60.0f);
    EXPECT_FLOAT_EQ(effect(keep).volume, 0.25f);
    EXPECT_TRUE(effect(gone).stopped);
    EXPECT_FALSE(SoundEngine::isRunning(gone));
    EXPECT_TRUE(SoundEngine::isRunning(keep));
}

TEST_F(Playing, ANewFadeReplacesTheOneUnderWayFromTheVolumeReached) {
    const int id = SoundEngine::play("wind", true, 1.0f);
    SoundEngine::fadeVolumeTo(id, 0.0f, 1.0f, true);
    run(0.5f);
    // The first fade is half done here, at a volume of about 0.5. The new one climbs from there to
    // 1 and carries no stop.
    SoundEngine::fadeVolumeTo(id, 1.0f, 0.5f);
    run(0.5f);
    EXPECT_NEAR(effect(id).volume, 1.0f, 1e-5f);
    // Two seconds have now passed since the first fade began, well beyond the 1 s after which it
    // would have stopped the sound.
    run(1.0f);
    EXPECT_TRUE(SoundEngine::isRunning(id)) << "the first fade's stop was replaced";
}

TEST_F(Playing, AFadeWhileMutedMovesOnlyTheStoredVolume) {
    const int id = SoundEngine::play("wind", true, 1.0f);
    SoundEngine::muteSounds();
    SoundEngine::fadeVolumeTo(id, 0.5f, 0.2f);
    // Runs past the fade's 0.2 s, so the stored volume has reached 0.5 while the back-end still
    // hears 0.
    run(0.3f);
    EXPECT_EQ(effect(id).volume, 0.0f);
    SoundEngine::unmuteSounds();
    EXPECT_FLOAT_EQ(effect(id).volume, 0.5f);
}

// --- The clock ---------------------------------------------------------------------------------

TEST_F(Playing, ASoundThatDoesNotLoopLeavesTheListOneSecondAfterItsDuration) {
    const int id = SoundEngine::play("jump"); // 2 s
    // Twelve frames of 0.25 s add up to 3 without rounding, because 0.25 is exact in binary. With
    // steps of 0.1 s the sum could fall on either side of the limit.
    run(3.0f, 0.25f);                         // exactly duration + 1 s: not past it
    EXPECT_TRUE(SoundEngine::isRunning(id));
    frame(0.25f);
    EXPECT_FALSE(SoundEngine::isRunning(id));
    EXPECT_FALSE(effect(id).stopped) << "it ended by itself: no call to the back-end";
    // An id that is no longer in the list reads as 0.
    EXPECT_EQ(SoundEngine::getElapsedTime(id), 0.0f);
}

// A sound leaving the list in the middle of the walk (by ending or by a fade
// with stop) must not cost the sound behind it its frame.
TEST_F(Playing, TheSoundBehindOneThatLeavesTheListStillAdvancesInThatFrame) {
    const int ending = SoundEngine::play("berry"); // 0.5 s: leaves after 1.5 s
    const int fadedOut = SoundEngine::play("wind", true);
    const int behind = SoundEngine::play("jump", true);
    // Leaves berry exactly at its limit of 0.5 + 1 s, where it is still listed; the next frame
    // takes it past.
    run(1.5f, 0.25f);
    SoundEngine::fadeVolumeTo(fadedOut, 0.0f, 0.0f, true);
    frame(0.25f); // both leave in this frame
    EXPECT_FALSE(SoundEngine::isRunning(ending));
    EXPECT_FALSE(SoundEngine::isRunning(fadedOut));
    // Seven frames of 0.25 s. Had the sound missed the last one because others left the list
    // before it, this would read 1.5.
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(behind), 1.75f);
}

TEST_F(Playing, TheClockOfALoopingSoundWrapsAtItsDuration) {
    const int id = SoundEngine::play("wind", true); // 10 s
    run(25.0f, 0.25f);
    // 25 s hold two full rounds of 10 s, and the remaining 5 s are the position in the third.
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(id), 5.0f);
    EXPECT_TRUE(SoundEngine::isRunning(id));
}

TEST_F(Playing, ASoundOfNoLengthReadsItsClockInsteadOfNaN) {
    const int id = SoundEngine::play("silence", true);
    // The remainder by a length of 0 would be NaN, so the clock must run on without wrapping: four
    // frames give 1 s.
    run(1.0f, 0.25f);
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(id), 1.0f);
}

// Only a length of exactly 0 has no remainder; a negative length (a line like
// "name;-10000") still wraps the clock by its size.
TEST_F(SoundEngineTest, ANegativeLengthStillWrapsTheClock) {
    // The length becomes -10 s. The remainder of 25 by -10 is 5 when it takes the sign of the
    // clock, as fmod does.
    start("backwards;-10000\n");
    const int id = SoundEngine::play("backwards", true);
    run(25.0f, 0.25f);
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(id), 5.0f);
}

TEST_F(Playing, SeekingSetsTheClockAndSeeksThePlayback) {
    const int id = SoundEngine::play("wind", true);
    SoundEngine::playMusic("music_spring", true, 1.0f);
    SoundEngine::seekTo(id, 7.5f);
    SoundEngine::seekMusicTo(1.0f);
    EXPECT_EQ(effect(id).seekedTo, 7.5f);
    EXPECT_EQ(backend().music.seekedTo, 1.0f);
    // One frame moves both clocks on from the sought positions, 7.5 to 7.75 and 1 to 1.25, so a
    // seek replaces the clock and does not halt it.
    frame(0.25f);
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(id), 7.75f);
    EXPECT_FLOAT_EQ(SoundEngine::getMusicElapsedTime(), 1.25f);
}

TEST_F(Playing, TheClockStandsStillWhilePausedAloneOrWithEverything) {
    const int alone = SoundEngine::play("wind", true);
    const int other = SoundEngine::play("jump", true);
    SoundEngine::pause(alone);
    run(1.0f, 0.25f);
    // The single pause holds back one clock while the other sound takes the same four frames.
    EXPECT_EQ(SoundEngine::getElapsedTime(alone), 0.0f);
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(other), 1.0f);
    SoundEngine::pauseAll();
    run(1.0f, 0.25f);
    // The frames still ran, but the clock stays at the 1 s reached before pauseAll.
    EXPECT_FLOAT_EQ(SoundEngine::getElapsedTime(other), 1.0f);
}

// --- Pausing -----------------------------------------------------------------------------------

TEST_F(Playing, ASoundPausedOnItsOwnStaysPausedThroughPauseAllAndResumeAll) {
    const int alone = SoundEngine::play("wind", true);
    const int other = SoundEngine::play("jump", true);
    SoundEngine::playMusic("music_spring", true, 1.0f);
    SoundEngine::pause(alone);
    SoundEngine::pauseAll();
    EXPECT_TRUE(effect(other).paused);
    EXPECT_TRUE(backend().music.paused);
    SoundEngine::resumeAll();
    EXPECT_FALSE(effect(other).paused);
    EXPECT_FALSE(backend().music.paused);
    // A sound's own pause is kept apart from the pause of everything, so lifting the latter leaves
    // this one silent until it is resumed by its id.
    EXPECT_TRUE(effect(alone).paused);
    SoundEngine::resume(alone);
    EXPECT_FALSE(effect(alone).paused);
}

TEST_F(Playing, PausingOrResumingDuringPauseAllTakesEffectWithResumeAll) {
    const int paused = SoundEngine::play("wind", true);
    const int resumed = SoundEngine::play("jump", true);
    // Paused beforehand, so that the two sounds swap their states while everything is paused.
    SoundEngine::pause(resumed);
    SoundEngine::pauseAll();
    backend().calls.clear();
    SoundEngine::pause(paused);
    SoundEngine::resume(resumed);
    EXPECT_TRUE(backend().calls.empty()) << "everything is paused in the back-end already";
    // Now the states stored meanwhile count: the sound paused in between stays paused, and the one
    // resumed in between plays.
    SoundEngine::resumeAll();
    EXPECT_TRUE(effect(paused).paused);
    EXPECT_FALSE(effect(resumed).paused);
}

TEST_F(Playing, ASoundStartedWhileEverythingIsPausedStartsPausedAndResumesWithTheRest) {
    SoundEngine::pauseAll();
    const int id = SoundEngine::play("berry");
    // The pause of everything also covers sounds that did not exist when it began.
    EXPECT_TRUE(effect(id).paused);
    SoundEngine::resumeAll();
    EXPECT_FALSE(effect(id).paused);
}

TEST_F(Playing, TheTripToTheBackgroundPausesEverythingAndTheReturnResumesIt) {
    const int alone = SoundEngine::play("wind", true);
    const int other = SoundEngine::play("jump", true);
    SoundEngine::pause(alone);
    eng::EventDispatcher& events = eng::Application::getInstance().getEventDispatcher();
    // Dispatching the events by hand stands for the real trip; the engine hears them through the
    // application's dispatcher.
    events.dispatchCustomEvent("onApplicationDidEnterBackground");
    EXPECT_TRUE(effect(other).paused);
    events.dispatchCustomEvent("onApplicationWillEnterForeground");
    EXPECT_FALSE(effect(other).paused);
    // The return to the foreground respects a sound's own pause just as resumeAll does.
    EXPECT_TRUE(effect(alone).paused);
}

// --- Ending ------------------------------------------------------------------------------------

TEST_F(Playing, DeinitStopsEverythingReleasesTheMusicAndStopsListening) {
    SoundEngine::play("wind", true);
    SoundEngine::playMusic("music_spring", true, 1.0f);
    backend().calls.clear();
    SoundEngine::deinit();
    // The whole list is compared, so order and number count: sounds end first, the music gives up
    // its data, and the shutdown comes last.
    EXPECT_EQ(backend().calls, (std::vector<std::string>{"stopAllEffects", "stopBackgroundMusic release", "shutdown"}));
    backend().calls.clear();
    eng::Application::getInstance().getEventDispatcher().dispatchCustomEvent("onApplicationDidEnterBackground");
    // Frames after deinit must not reach the back-end either. The fake can still be asked, because
    // TearDown is what removes it.
    run(5.0f);
    EXPECT_TRUE(backend().calls.empty());
    EXPECT_EQ(SoundEngine::play("jump"), -1) << "nothing is registered after deinit";
}

TEST_F(Playing, DeinitAfterTheApplicationEndedDoesNotTouchItsListeners) {
    SoundEngine::play("wind", true);
    // Ends the application first, the reverse of the order in TearDown, so deinit meets listeners
    // whose dispatcher is gone.
    eng::Application::destroyInstance();
    SoundEngine::deinit(); // the listeners' handles must still be valid
    EXPECT_EQ(backend().shutdowns, 1);
    // Makes an application again, so that TearDown has one to end.
    eng::Application::getInstance();
}

} // namespace
