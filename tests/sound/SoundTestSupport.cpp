/*
 * Runs the sound engine for a test over a private folder and a fake back-end. SetUp starts no
 * engine: a test calls start first, and backend() has nothing to refer to before that. TearDown
 * ends the engine before it takes the back-end away.
 */
#include "SoundTestSupport.h"

#include <filesystem>
#include <fstream>

#include "engine/io/FileUtils.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "support/TestEnv.h"

namespace sound_test {

void SoundEngineTest::SetUp() {
    eng::Application::getInstance();
    dir = testing_support::tempDir("sound-assets");
    eng::FileUtils::getInstance()->setSearchPaths({dir});
}

void SoundEngineTest::start(const char* metadata) {
    if (metadata) {
        std::filesystem::create_directories(dir + "sounds");
        std::ofstream(dir + "sounds/metadata.csv", std::ios::binary) << metadata;
    }
    auto fake = std::make_unique<FakeSoundBackend>();
    _backend = fake.get();
    SoundEngineImpl::setBackend(std::move(fake));
    SoundEngine::init();
}

// The added 0.5 rounds to the nearest count, so a quotient just below 5 still gives 5 steps.
void SoundEngineTest::run(float seconds, float dt) {
    // Whole steps of dt, so that sums of dt are what the test counts.
    const int steps = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < steps; ++i) frame(dt);
}

void SoundEngineTest::TearDown() {
    SoundEngine::deinit();
    SoundEngineImpl::setBackend(nullptr);
    eng::FileUtils::getInstance()->setSearchPaths({});
    eng::Application::destroyInstance();
}

} // namespace sound_test
