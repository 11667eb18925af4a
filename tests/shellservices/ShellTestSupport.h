#pragma once
// The game's platform services against the real desktop shell: its platform
// thread, its services over a private writable directory and a headless
// overlay that nobody draws. Frames of the application and of the overlay are
// stepped by the test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/StorageSandbox.h"
#include "engine/app/Application.h"
#include "engine/scene/Scene.h"
#include "services/GameServicesListener.h"
#include "services/VideoAdListener.h"
#include "shell/DesktopPlatform.h"
#include "shell/overlay/Overlay.h"
#include "shell/services/DesktopServices.h"

namespace shell_test {

// A scene that listens to everything and notes each call with its thread.
class ListeningScene : public eng::Scene, public GameServicesListener, public VideoAdListener {
public:
    static ListeningScene* create() { return eng::createAutoreleased<ListeningScene>(); }

    struct FriendCall {
        std::string playerId, playerName, base64ImageData;
        int imageWidth, imageHeight, distance;
    };

    void onReceivedGameServicesLoginState(bool loggedIn) override;
    void onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                           const std::string& base64ImageData, int imageWidth, int imageHeight,
                                           int distance) override;
    void onReceivedVideoAdState(const std::string& state) override;

    std::vector<std::string> calls;
    std::vector<FriendCall> friends;
    std::vector<std::thread::id> threads;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the shell's services (call once, after preparing files).
    void startShell(shell::ServicesConfig config);
    void startShell() { startShell(defaultConfig()); }
    shell::ServicesConfig defaultConfig() const;

    // Lets the messages go back and forth until both sides are quiet.
    void settle();
    // Steps application and overlay frames of dt until `seconds` passed.
    void run(float seconds, float dt = 0.1f);

    StorageSandbox sandbox{"shellservices"};
    std::string dataDir;
    ListeningScene* scene = nullptr;
    std::unique_ptr<shell::Overlay> overlay;
    std::unique_ptr<shell::DesktopServices> services;
    std::unique_ptr<shell::DesktopPlatform> platform; // ends first
    const std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace shell_test
