/*
 * Connects the services tests to both directions of the platform channel. SetUp starts the
 * application and a fresh store and installs the recording function before the bridge is
 * initialised; from then on outgoing calls collect in sent. Incoming messages go through receive,
 * whose frame lets the game handle them, and a running ListeningScene turns what it is told into
 * strings in calls.
 */
#include "ServicesTestSupport.h"

#include "engine/platform/PlatformChannel.h"
#include "kel/PlatformBridge.h"
#include "services/PlatformBridge.h"

namespace services_test {

void ListeningScene::onReceivedGameServicesLoginState(bool loggedIn) {
    calls.push_back(std::string("login:") + (loggedIn ? "true" : "false"));
}

void ListeningScene::onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                                       const std::string& base64ImageData, int imageWidth,
                                                       int imageHeight, int distance) {
    calls.push_back("friend:" + playerId + "|" + playerName + "|" + base64ImageData + "|" + std::to_string(imageWidth) +
                    "x" + std::to_string(imageHeight) + "|" + std::to_string(distance));
}

void ListeningScene::onReceivedVideoAdState(const std::string& state) { calls.push_back("video:" + state); }

void ServicesTest::SetUp() {
    eng::Application::getInstance();
    sandbox.restart();
    // The lambda holds this, so TearDown has to remove it before the fixture is destroyed.
    eng::PlatformChannel::setPlatformImplementation([this](const std::string& function, const std::string& parameter) {
        sent.push_back({function, parameter});
    });
    PlatformBridge::init();
}

void ServicesTest::TearDown() {
    eng::PlatformChannel::setPlatformImplementation(nullptr);
    eng::Application::destroyInstance();
}

void ServicesTest::receive(const std::string& function, const std::string& parameter) {
    eng::PlatformChannel::nativeCallToGame(function, parameter);
    frame();
}

void ServicesTest::runScene(eng::Scene* scene) {
    eng::Application& app = eng::Application::getInstance();
    // The first scene starts the application; a later one replaces it, which takes effect with the
    // frame below.
    if (!app.getRunningScene()) app.runWithScene(scene);
    else app.replaceScene(scene);
    frame();
}

} // namespace services_test
