// A run over damaged or stale assets: what is missing shows the engine's
// placeholder, a graphics set left behind by another quality is reloaded,
// and the run goes on.

#include "run/RunFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/Cache.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "game/Item.h"

namespace {

// Spoils the graphics before a run starts and then checks what the scene draws with. One test
// preloads the wrong set and follows the reload through cache keys and texture paths; the other
// puts a broken image ahead of the real one, removes a sprite frame and looks for the placeholder.
// Both work on caches shared by the whole process, so leftovers reach later tests unless undone.
// The folder built here, "graphics/q2/" for set 2, is also the start of the texture cache keys.
std::string setFolder(int set) { return "graphics/q" + std::to_string(set) + "/"; }

int runSet() { return GameScene::getGfxSetForGraphicsQuality(GameState::getGraphicsQuality()); }

TEST_F(RunTest, AGraphicsSetLeftByAnotherQualityIsReloadedForTheRun) {
    const int wanted = runSet();
    // Set 1 is replaced by 2 and any other by 1, so the stale set always differs from the wanted
    // one.
    const int stale = wanted == 1 ? 2 : 1;
    GameScene::preload(stale);
    ASSERT_EQ(Cache::read(TerrainLayer::poolCacheKey(wanted, true)), nullptr)
        << "the fixture must leave the run's set unloaded";

    GameScene* scene = startRun(120);
    ASSERT_EQ(running(), scene);
    EXPECT_EQ(scene->getGfxSet(), wanted);
    EXPECT_NE(Cache::read(TerrainLayer::poolCacheKey(wanted, true)), nullptr);
    EXPECT_NE(Cache::read(TerrainLayer::poolCacheKey(wanted, false)), nullptr);
    EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey(setFolder(wanted) + "spritesheet_ingame_0.png"),
              nullptr);
    // rfind from position 0 returns 0 only if the path begins with the folder.
    EXPECT_EQ(scene->getTerrainLayer(true)->getStrip()->getTexture()->getPath().rfind(setFolder(wanted), 0), 0u);
    EXPECT_GT(scene->getCharacter()->getPassedDistanceInMeters(), 1.0f);
}

TEST_F(RunTest, AnUndecodableTextureAndAMissingFrameShowThePlaceholderAndTheRunGoesOn) {
    // Makes the run open in spring, the season whose ground image is damaged below.
    GameState::setLastSeason("spring");
    const int set = runSet();
    GameScene::preload(set);
    eng::TextureCache* textures = eng::TextureCache::getInstance();
    eng::SpriteFrameCache* frames = eng::SpriteFrameCache::getInstance();

    // A broken ground image in front of the asset tree, and no berry frame.
    const std::string strip = setFolder(set) + "spring_terrain_texture_fg.png";
    const std::filesystem::path front = testing_support::tempDir("damaged-assets");
    std::filesystem::create_directories(front / setFolder(set));
    std::ofstream(front / strip, std::ios::binary) << "\x89PNG but not really";
    // The preload has already cached the good image; without this removal the broken file would
    // never be read.
    textures->removeTextureForKey(strip);
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> paths = files->getSearchPaths();
    std::vector<std::string> damaged = paths;
    // Folders are searched in order and this one holds a single file, so the other assets still
    // come from the real tree.
    damaged.insert(damaged.begin(), front.string());
    files->setSearchPaths(damaged);
    // Holds a reference across the removal, so the frame can be put back afterwards.
    eng::RefPtr<eng::SpriteFrame> berry(frames->getSpriteFrameByName("berry"));
    ASSERT_TRUE(berry);
    frames->removeSpriteFrameByName("berry");
    // The next tests get the whole tree back, even when this one stops early.
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        files->setSearchPaths(paths);
        // Drops whatever the run cached under this key, so the next load reads the real image
        // again.
        textures->removeTextureForKey(strip);
        frames->addSpriteFrame(berry.get(), "berry");
    }};

    enableAutoplay();
    GameScene* scene = startRun();
    eng::Texture2D* placeholder = textures->getPlaceholderTexture();
    EXPECT_EQ(scene->getTerrainLayer(true)->getStrip()->getTexture(), placeholder);
    bool placeholderBerry = false;
    // Berries come and go during these thirty seconds, so each frame is searched and one match is
    // enough.
    for (int frame = 0; frame < 60 * 30; ++frame) {
        step(1);
        ASSERT_EQ(running(), scene) << "frame " << frame;
        for (eng::Node* child : scene->getTerrainLayer(true)->getChildren()) {
            auto* item = dynamic_cast<Item*>(child);
            if (!item || item->getType() != "berry") continue;
            for (eng::Node* part : item->getContainer()->getChildren()) {
                auto* sprite = dynamic_cast<eng::Sprite*>(part);
                placeholderBerry |= sprite && sprite->getTexture() == placeholder;
            }
        }
    }
    EXPECT_TRUE(placeholderBerry) << "a berry was placed and shown as the placeholder";
    EXPECT_GT(scene->getCharacter()->getPassedDistanceInMeters(), 100.0f);
}

} // namespace
