/*
 * Drives a headless desktop shell and the game together from a test, step by step. The game's
 * requests go to the platform's queue, the services answer them, and the answers reach a scene
 * that records each call with the thread it came on. Tests start the shell after SetUp and then
 * call settle() to pass messages, or run() to let the overlay's time go by as well.
 */
#include "ShellTestSupport.h"

#include "engine/platform/PlatformChannel.h"
#include "services/PlatformBridge.h"

namespace shell_test {

void ListeningScene::onReceivedGameServicesLoginState(bool loggedIn) {
    calls.push_back(std::string("login:") + (loggedIn ? "true" : "false"));
    threads.push_back(std::this_thread::get_id());
}

void ListeningScene::onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                                       const std::string& base64ImageData, int imageWidth,
                                                       int imageHeight, int distance) {
    calls.push_back("friend:" + playerId);
    friends.push_back({playerId, playerName, base64ImageData, imageWidth, imageHeight, distance});
    threads.push_back(std::this_thread::get_id());
}

void ListeningScene::onReceivedVideoAdState(const std::string& state) {
    calls.push_back("video:" + state);
    threads.push_back(std::this_thread::get_id());
}

void ShellTest::SetUp() {
    eng::Application::getInstance();
    sandbox.restart();
    dataDir = sandbox.dir;
    PlatformBridge::init();
    PlatformBridge::setBusy(false);
    scene = ListeningScene::create();
    eng::Application::getInstance().runWithScene(scene);
}

shell::ServicesConfig ShellTest::defaultConfig() const {
    shell::ServicesConfig config;
    config.headless = true;
    config.dataDir = dataDir;
    config.storeUrl = "https://velmora.example/store";
    config.bannerWidth = 320;
    return config;
}

void ShellTest::startShell(shell::ServicesConfig config) {
    // The services are given references to the overlay and the platform, so both must exist first.
    overlay = std::make_unique<shell::Overlay>(true);
    platform = std::make_unique<shell::DesktopPlatform>();
    services = std::make_unique<shell::DesktopServices>(config, *overlay, *platform);
    platform->install();
}

void ShellTest::settle() {
    // Each round: the shell answers what is queued, the game handles the
    // answers in a frame (and may send more).
    for (int round = 0; round < 8; ++round) {
        if (platform) platform->waitUntilIdle();
        eng::Application::getInstance().mainLoop(1 / 60.0f);
    }
}

void ShellTest::run(float seconds, float dt) {
    // The half rounds to the nearest step: 0.1 seconds at 1/60 gives 6, even if the division comes
    // out just below.
    const int steps = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < steps; ++i) {
        // The shell takes what the game sent, the overlay shows it and
        // reports, the shell answers, the game handles the answers.
        if (platform) platform->waitUntilIdle();
        // Unlike the platform, the overlay is used without a check, so startShell() must come
        // before run().
        overlay->update(dt);
        if (platform) platform->waitUntilIdle();
        eng::Application::getInstance().mainLoop(dt);
    }
}

void ShellTest::TearDown() {
    // Uninstalled first, so that the game stops using the platform before it goes. The overlay
    // goes after the services that refer to it.
    if (platform) platform->uninstall();
    platform.reset();
    services.reset();
    overlay.reset();
    eng::Application::destroyInstance();
}

} // namespace shell_test
