/*
 * Encodes the audio tests' sounds into a temporary directory and puts the audio service on the
 * manual clock around each test. The files are made once, on the first call to files(), and shared
 * from then on, so a test must not change or delete them.
 */
#include "audio/AudioTestSupport.h"

#include <fstream>
#include <iterator>

#include "audio/OggFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "support/TestEnv.h"

namespace audio_test {

const Files& files() {
    static const Files made = [] {
        Files f;
        f.dir = testing_support::tempDir("sounds");
        f.effect = writeTone(f.dir + "effect.ogg", 1.0f, 1);
        f.stereo = writeTone(f.dir + "stereo.ogg", 2.0f, 2);
        f.music = writeTone(f.dir + "music.ogg", 10.0f, 2);
        f.music2 = writeTone(f.dir + "music2.ogg", 3.0f, 1);
        f.garbage = f.dir + "garbage.ogg";
        // Starts with the mark of an Ogg page, so looking at the first four bytes alone is not
        // enough to refuse it.
        std::ofstream(f.garbage) << "OggS but then nothing that vorbis would ever accept";
        f.empty = f.dir + "empty.ogg";
        std::ofstream(f.empty).flush();
        f.truncated = f.dir + "truncated.ogg";
        std::ifstream in(f.effect, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Cuts at a third of the bytes, wherever that falls within a page.
        std::ofstream(f.truncated, std::ios::binary) << whole.substr(0, whole.size() / 3);
        return f;
    }();
    return made;
}

void ManualClockTest::SetUp() {
    // writeTone returns an empty path on failure; a failed ASSERT here keeps the test body from
    // running.
    ASSERT_FALSE(files().effect.empty()) << "could not encode the test sounds";
    ASSERT_TRUE(eng::AudioEngine::init(eng::AudioOutput::MANUAL_CLOCK));
    ASSERT_EQ(eng::AudioEngine::getDeviceKind(), eng::AudioDeviceKind::SILENT_MANUAL);
}

void ManualClockTest::TearDown() { eng::AudioEngine::end(); }

} // namespace audio_test
