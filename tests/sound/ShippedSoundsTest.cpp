// The compiled asset tree's sound metadata, read as the game reads it
// (encrypted, through the game's file utility): every shipped sound is
// registered with its length, and only the music tracks are music.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/FileUtilsCrypt.h"
#include "engine/app/Application.h"
#include "engine/io/FileUtils.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "support/FakeSoundBackend.h"

namespace {

namespace fs = std::filesystem;

TEST(ShippedSounds, EveryShippedSoundIsRegisteredWithItsLength) {
    const char* assets = std::getenv("VELMORA_ASSETS");
    // Skips both when the variable is unset and when the tree has no sounds folder.
    if (!assets || !fs::exists(fs::path(assets) / "sounds")) GTEST_SKIP() << "no compiled sounds in this build";

    eng::Application::getInstance();
    auto files = std::make_unique<FileUtilsCrypt>();
    ASSERT_TRUE(files->init());
    // The swap comes before the search paths, because those are set on whichever instance is
    // current.
    eng::FileUtils::setInstance(std::move(files));
    eng::FileUtils::getInstance()->setSearchPaths({assets});
    auto fake = std::make_unique<FakeSoundBackend>();
    // Taken before the move below, after which the engine holds the back-end; it is not used again
    // once setBackend(nullptr) has run.
    FakeSoundBackend& backend = *fake;
    SoundEngineImpl::setBackend(std::move(fake));
    SoundEngine::init();

    int sounds = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(assets) / "sounds")) {
        if (entry.path().extension() != ".ogg") continue;
        const std::string name = entry.path().stem().string();
        ++sounds;
        EXPECT_GT(SoundEngine::getDuration(name), 0.0f) << name;
        const int id = SoundEngine::play(name);
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        if (name.rfind("music", 0) == 0) {
            EXPECT_EQ(id, SoundEngine::MUSIC_ID) << name;
        } else {
            EXPECT_GT(id, 0) << name;
            EXPECT_EQ(backend.effect(id).file, "sounds/" + name + ".ogg");
        }
    }
    // Without this an empty folder would pass, as the loop would have checked nothing.
    EXPECT_GT(sounds, 0);

    SoundEngine::deinit();
    SoundEngineImpl::setBackend(nullptr);
    // The file utility is shared by the whole process, so a plain one goes back in; otherwise
    // later tests would read through the decrypting one.
    auto plain = std::make_unique<eng::FileUtils>();
    plain->init();
    eng::FileUtils::setInstance(std::move(plain));
    eng::FileUtils::getInstance()->setSearchPaths({});
    eng::Application::destroyInstance();
}

} // namespace
