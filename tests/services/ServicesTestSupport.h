#pragma once
// The game's platform services against a recording shell: outgoing messages
// are kept in order, incoming ones are handed to the toolkit channel and
// handled by the next frame. Listener scenes record what reaches them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StorageSandbox.h"
#include "engine/app/Application.h"
#include "engine/scene/Scene.h"
#include "services/BridgeCases.h"
#include "services/GameServicesListener.h"
#include "services/VideoAdListener.h"

namespace services_test {

// A scene that implements both listeners and writes down each call.
class ListeningScene : public eng::Scene, public GameServicesListener, public VideoAdListener {
public:
    static ListeningScene* create() { return eng::createAutoreleased<ListeningScene>(); }

    void onReceivedGameServicesLoginState(bool loggedIn) override;
    void onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                           const std::string& base64ImageData, int imageWidth, int imageHeight,
                                           int distance) override;
    void onReceivedVideoAdState(const std::string& state) override;

    std::vector<std::string> calls;
};

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shell sends a message to the game (native entry), and a frame runs.
    void receive(const std::string& function, const std::string& parameter);
    void frame() { eng::Application::getInstance().mainLoop(1 / 60.0f); }
    // Runs a scene (replacing the running one from the next frame on).
    void runScene(eng::Scene* scene);

    // A private store: the player state starts fresh in every test.
    StorageSandbox sandbox{"services"};
    std::vector<Message> sent;
};

} // namespace services_test
