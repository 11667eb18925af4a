#pragma once
// A game in libvelmora.so driven as a phone's Java shell drives it, through
// the Java headless host: this test's thread is the render thread, the
// simulated services answer from their own Java thread. Between frames the
// test may look into the game (it links the same library), as it does in
// the other tests.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JavaHost.h"
#include "engine/base/Types.h"
#include "engine/scene/Scene.h"
#include "services/BridgeCases.h"
#include "services/GameServicesListener.h"
#include "services/VideoAdListener.h"

namespace jni_test {

using services_test::Message;

// A scene that listens to the platform's notifications and notes them.
class ListeningScene : public eng::Scene, public GameServicesListener, public VideoAdListener {
public:
    static ListeningScene* create();
    void onReceivedGameServicesLoginState(bool loggedIn) override;
    void onReceivedFriendDistanceHighscore(const std::string& playerId, const std::string& playerName,
                                           const std::string& base64ImageData, int imageWidth, int imageHeight,
                                           int distance) override;
    void onReceivedVideoAdState(const std::string& state) override;
    std::vector<std::string> calls;
};

class JniGame {
public:
    static constexpr int WIDTH = 640, HEIGHT = 360;
    static constexpr float DT = 1 / 60.0f;

    // A fresh data folder of that name; the game's waits count game time.
    explicit JniGame(const std::string& name);
    ~JniGame();

    bool start();
    void stop();
    void frames(int count) { host->frames(count, DT); }
    // Until the loading scene has set the platform up (its step at 0.2 s).
    void untilLoaded() { frames(20); }
    // Runs a listening scene in place of whatever runs; the next frame shows it.
    ListeningScene* listen();
    // The services answer what was sent, then frames handle the answers,
    // a few rounds (an answer may make the game send more).
    void settle();
    // Outgoing messages as the Java half received them.
    std::vector<Message> takeSent();

    // The centre of the button of that automation name in surface pixels
    // (origin top left), when it is shown and not locked.
    std::optional<eng::Vec2> buttonCentre(const std::string& name) const;
    // A tap (down in one frame, up in the next) at surface pixels.
    void tap(eng::Vec2 point);

    std::unique_ptr<JavaHost> host;
    std::string dataDir;
};

} // namespace jni_test
