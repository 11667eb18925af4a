#include "support/TestEnv.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Cache.h"
#include "engine/action/ActionManager.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/time/Scheduler.h"
#include "shell/SystemFonts.h"

#include <gtest/gtest.h>

namespace testing_support {

std::string tempDir(const std::string& name) {
    const char* base = std::getenv("VELMORA_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp/velmora-tests") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void stepFrame(float dt) {
    eng::Application& app = eng::Application::getInstance();
    app.getScheduler()->update(dt);
    app.getActionManager()->update(dt);
    app.getScheduler()->runPendingTasks();
    eng::AutoreleasePool::getInstance().drain();
}

std::optional<eng::Image::Pixels> readPicture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return eng::Image::decodeBounded(bytes, 16384, 16384);
}

} // namespace testing_support

namespace {

// Every test binary drains the autorelease pool after each test, as a frame
// would, and takes the engine down at the end, so leak checks see only real
// leaks.
class EngineHygiene : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { eng::AutoreleasePool::getInstance().drain(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        Cache::clear(); // as the application delegate does at the end
        eng::AutoreleasePool::getInstance().drain();
        eng::SpriteFrameCache::destroyInstance();
        eng::TextureCache::destroyInstance();
        eng::AutoreleasePool::getInstance().drain();
        // With a GL view the application stays up until the process ends:
        // closing it unloads the GL driver, whose own allocations the leak
        // checker could then no longer tell from ours. It stays reachable.
        if (!eng::Application::hasInstance() || !eng::Application::getInstance().getRenderer()) {
            eng::Application::destroyInstance();
        }
        eng::FileUtils::destroyInstance();
    }
};

const bool HYGIENE_INSTALLED = [] {
    // The tests find system fonts as the desktop program does.
    shell::SystemFonts::install();
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineHygiene());
    return true;
}();

} // namespace
