// Effects on the engine's manually clocked silent output: sound time passes
// only when the test mixes it, so positions are exact up to one mix chunk.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "audio/AudioTestSupport.h"
#include "engine/audio/AudioEngine.h"

using audio_test::files;
using audio_test::ManualClockTest;
using eng::AudioEngine;
using eng::AudioState;

namespace {

// One mix chunk (1024 frames at 44.1 kHz) plus rounding.
constexpr float TOLERANCE = 0.03f;

// The clock never moves here, so all five sounds are still playing while the next one starts, and
// each needs an id of its own.
TEST_F(ManualClockTest, IdsAreDistinctAndPositiveAndFailedPlaysGiveInvalid) {
    std::set<int> ids;
    for (int i = 0; i < 5; ++i) ids.insert(AudioEngine::playEffect(files().effect));
    EXPECT_EQ(ids.size(), 5u);
    // The set is sorted, so a positive first element proves that all five ids are positive.
    EXPECT_GT(*ids.begin(), 0);
    EXPECT_EQ(AudioEngine::playEffect(files().dir + "missing.ogg"), AudioEngine::INVALID_ID);
    EXPECT_EQ(AudioEngine::playEffect(files().garbage), AudioEngine::INVALID_ID);
    EXPECT_EQ(AudioEngine::playEffect(files().empty), AudioEngine::INVALID_ID);
}

// Accepts both outcomes for a file cut off partway: refused at once, or played as far as its data
// goes. What must hold in either case is that the next ordinary play succeeds.
TEST_F(ManualClockTest, ATruncatedFilePlaysWhatItHas) {
    const int id = AudioEngine::playEffect(files().truncated);
    if (id != AudioEngine::INVALID_ID) {
        // The uncut sound lasts 1 s, so after 2 s whatever part was decoded must have run out.
        AudioEngine::advanceClock(2.0f);
        EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::STOPPED);
    }
    // Either way the service goes on.
    EXPECT_NE(AudioEngine::playEffect(files().effect), AudioEngine::INVALID_ID);
}

// Looks at the sound at 0.5 s, halfway, and at 0.5 + 0.6 = 1.1 s, just past its end. No stop call
// is made, so the change to STOPPED comes from playing alone.
TEST_F(ManualClockTest, AnEffectPlaysForItsLengthAndThenStopsByItself) {
    const int id = AudioEngine::playEffect(files().effect); // 1 s
    AudioEngine::advanceClock(0.5f);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PLAYING);
    EXPECT_NEAR(AudioEngine::getEffectTime(id), 0.5f, TOLERANCE);
    AudioEngine::advanceClock(0.6f);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::STOPPED);
    // A stopped effect reports exactly 0, not the length it reached, so no tolerance is needed.
    EXPECT_EQ(AudioEngine::getEffectTime(id), 0.0f);
}

TEST_F(ManualClockTest, ALoopingEffectWrapsAndPlaysOn) {
    const int id = AudioEngine::playEffect(files().effect, true);
    // 2.25 s of a 1 s sound is two full rounds and 0.25 s of the third, which is the time expected
    // below.
    AudioEngine::advanceClock(2.25f);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PLAYING);
    EXPECT_NEAR(AudioEngine::getEffectTime(id), 0.25f, TOLERANCE);
}

// Effect time counts seconds of the sound, not of the clock: in 0.25 s, pitch 2 covers 0.5 s and
// pitch 0.5 covers 0.125 s.
TEST_F(ManualClockTest, PitchSetsHowFastAnEffectPlays) {
    const int fast = AudioEngine::playEffect(files().effect, false, 2.0f);
    const int slow = AudioEngine::playEffect(files().effect, false, 0.5f);
    AudioEngine::advanceClock(0.25f);
    // At double speed one mix chunk covers twice as much of the sound, so the allowed error
    // doubles too.
    EXPECT_NEAR(AudioEngine::getEffectTime(fast), 0.5f, 2 * TOLERANCE);
    EXPECT_NEAR(AudioEngine::getEffectTime(slow), 0.125f, TOLERANCE);
}

TEST_F(ManualClockTest, PauseHoldsThePositionAndResumeGoesOnFromIt) {
    const int id = AudioEngine::playEffect(files().effect);
    AudioEngine::advanceClock(0.3f);
    AudioEngine::pauseEffect(id);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PAUSED);
    // The held position is read rather than assumed, because it is only exact up to a chunk; the
    // comparison after the pause can then demand equality.
    const float heldAt = AudioEngine::getEffectTime(id);
    AudioEngine::advanceClock(1.0f);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getEffectTime(id), heldAt);
    AudioEngine::resumeEffect(id);
    AudioEngine::advanceClock(0.2f);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PLAYING);
    // 0.3 s before the pause and 0.2 s after it make 0.5 s. The 1 s that passed while paused must
    // not count, or the sound would already have ended.
    EXPECT_NEAR(AudioEngine::getEffectTime(id), 0.5f, TOLERANCE);
}

// The clock is not advanced, so every state seen here results from the calls alone. A mono and a
// stereo sound are used, so the calls must reach both kinds.
TEST_F(ManualClockTest, PauseAllAndResumeAllReachEveryEffect) {
    const int a = AudioEngine::playEffect(files().effect, true);
    const int b = AudioEngine::playEffect(files().stereo, true);
    AudioEngine::pauseAllEffects();
    EXPECT_EQ(AudioEngine::getEffectState(a), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getEffectState(b), AudioState::PAUSED);
    AudioEngine::resumeAllEffects();
    EXPECT_EQ(AudioEngine::getEffectState(a), AudioState::PLAYING);
    EXPECT_EQ(AudioEngine::getEffectState(b), AudioState::PLAYING);
    AudioEngine::stopAllEffects();
    EXPECT_EQ(AudioEngine::getEffectState(a), AudioState::STOPPED);
    EXPECT_EQ(AudioEngine::getEffectState(b), AudioState::STOPPED);
}

// One seek made 0.2 s into the 1 s effect, with what must be seen 0.1 s later. A case that ends
// STOPPED expects time 0.
struct SeekCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool loop;
    // Seconds from the start of the sound, not from the current position; may lie beyond its
    // length.
    float to;
    AudioState state;
    float time; // after the seek and 0.1 s more
};

// ManualClockTest is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EffectSeekTest : public ManualClockTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(EffectSeekTest, SeekingMovesTheEffectsPosition) {
    const SeekCase& c = GetParam();
    const int id = AudioEngine::playEffect(files().effect, c.loop); // 1 s
    AudioEngine::advanceClock(0.2f);
    // The 0.2 s already played must not show in the result: seeking to 0.7 and playing 0.1 s gives
    // 0.8, not 1.0.
    AudioEngine::seekEffect(id, c.to);
    AudioEngine::advanceClock(0.1f);
    EXPECT_EQ(AudioEngine::getEffectState(id), c.state);
    EXPECT_NEAR(AudioEngine::getEffectTime(id), c.time, TOLERANCE);
}

// The last two cases seek to 1.5 in a 1 s sound. A single play ends there, while a loop wraps to
// 0.5 and reaches 0.6 after the further 0.1 s.
INSTANTIATE_TEST_SUITE_P(Positions, EffectSeekTest,
                         ::testing::Values(SeekCase{"forward", false, 0.7f, AudioState::PLAYING, 0.8f},
                                           SeekCase{"back_to_start", false, 0.0f, AudioState::PLAYING, 0.1f},
                                           SeekCase{"past_the_end", false, 1.5f, AudioState::STOPPED, 0.0f},
                                           SeekCase{"past_the_end_looping", true, 1.5f, AudioState::PLAYING, 0.6f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ManualClockTest, SeekingAPausedEffectMovesItWithoutStartingIt) {
    const int id = AudioEngine::playEffect(files().effect);
    AudioEngine::pauseEffect(id);
    AudioEngine::seekEffect(id, 0.6f);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::PAUSED);
    // Nothing is mixed between the seek and this query, so the tolerance covers rounding only, not
    // a whole chunk.
    EXPECT_NEAR(AudioEngine::getEffectTime(id), 0.6f, 1e-3f);
}

TEST_F(ManualClockTest, VolumeBelongsToEachId) {
    const int a = AudioEngine::playEffect(files().effect, true);
    // The last argument is the starting volume, so the two plays of one file begin at different
    // volumes.
    const int b = AudioEngine::playEffect(files().effect, true, 1.0f, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(a), 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(b), 0.5f);
    AudioEngine::setEffectVolume(a, 0.25f);
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(a), 0.25f);
    // The change to the first id must not spread to the second, although both play the same file.
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(b), 0.5f);
}

TEST_F(ManualClockTest, AStoppedIdStaysDeadWhenItsVoiceIsReused) {
    const int a = AudioEngine::playEffect(files().effect, true);
    AudioEngine::stopEffect(a);
    const int b = AudioEngine::playEffect(files().effect, true); // takes a's voice
    // The id has to differ even though the voice is the same, since that difference is how a stale
    // id can be told from the new sound.
    EXPECT_NE(a, b);
    // Calls with the old id must not reach the new sound.
    AudioEngine::pauseEffect(a);
    AudioEngine::setEffectVolume(a, 0.1f);
    AudioEngine::stopEffect(a);
    EXPECT_EQ(AudioEngine::getEffectState(a), AudioState::STOPPED);
    EXPECT_EQ(AudioEngine::getEffectState(b), AudioState::PLAYING);
    // Still the default volume, so the 0.1 set through the old id went nowhere.
    EXPECT_FLOAT_EQ(AudioEngine::getEffectVolume(b), 1.0f);
}

TEST_F(ManualClockTest, VoicesOfFinishedEffectsAreReusedAndTooManyAtOnceFail) {
    std::vector<int> ids;
    // Looping effects do not end by themselves, so every voice stays taken until it is stopped.
    for (int i = 0; i < AudioEngine::MAX_VOICES; ++i) ids.push_back(AudioEngine::playEffect(files().effect, true));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), AudioEngine::INVALID_ID), 0);
    // One play beyond the limit is refused; it does not take a voice away from a running sound.
    EXPECT_EQ(AudioEngine::playEffect(files().effect), AudioEngine::INVALID_ID);
    // Stopping a single effect has to free its voice at once, without the clock moving.
    AudioEngine::stopEffect(ids.front());
    EXPECT_NE(AudioEngine::playEffect(files().effect), AudioEngine::INVALID_ID);

    AudioEngine::stopAllEffects();
    // Single plays this time: they fill all voices again, but each lasts 1 s and is over after the
    // 1.1 s below.
    for (int i = 0; i < AudioEngine::MAX_VOICES; ++i) AudioEngine::playEffect(files().effect);
    AudioEngine::advanceClock(1.1f); // all of them end by themselves
    EXPECT_NE(AudioEngine::playEffect(files().effect), AudioEngine::INVALID_ID);
}

TEST_F(ManualClockTest, UnloadingAnEffectStopsItsVoicesAndAPreloadedOneNeedsNoFile) {
    // The test deletes its file, so it works on a copy; the shared files are made once and other
    // tests still need them.
    const std::string copy = files().dir + "copy.ogg";
    {
        // The inner scope closes both streams, so the copy is completely written before it is
        // loaded.
        std::ifstream in(files().effect, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_TRUE(AudioEngine::preloadEffect(copy));
    std::remove(copy.c_str());
    const int id = AudioEngine::playEffect(copy, true); // from memory
    ASSERT_NE(id, AudioEngine::INVALID_ID);
    // The effect loops, so only unloading can be the reason why it stops.
    AudioEngine::unloadEffect(copy);
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::STOPPED);
    EXPECT_EQ(AudioEngine::playEffect(copy), AudioEngine::INVALID_ID); // gone from memory and disk
}

TEST_F(ManualClockTest, EndingTheServiceStopsEverythingAndTheNextCallStartsAgain) {
    const int id = AudioEngine::playEffect(files().effect, true);
    AudioEngine::end();
    EXPECT_FALSE(AudioEngine::isInitialized());
    // The id from before the end is still a valid thing to ask about and reads as stopped.
    EXPECT_EQ(AudioEngine::getEffectState(id), AudioState::STOPPED);
    // Opened on the manual clock again, as in SetUp; TearDown then ends this second run.
    ASSERT_TRUE(AudioEngine::init(eng::AudioOutput::MANUAL_CLOCK));
    EXPECT_NE(AudioEngine::playEffect(files().effect), AudioEngine::INVALID_ID);
}

} // namespace
