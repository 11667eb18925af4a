/*
 * Runs a game through the Java host and turns what comes back into plain values that a test can
 * compare. Making a JniGame empties its data folder, start() creates the game and listen() swaps
 * in a scene that notes each notification as one line of text. Answers from the services are taken
 * in as frames are drawn, which is why settle() alternates waiting and drawing. buttonCentre() and
 * tap() use the same surface pixels, so the result of one feeds the other.
 */
#include "JniFixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/app/Application.h"
#include "engine/base/Ref.h"
#include "engine/platform/View.h"
#include "kel/Button.h"
#include "kel/Settings.h"

namespace jni_test {

ListeningScene* ListeningScene::create() { return eng::createAutoreleased<ListeningScene>(); }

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

JniGame::JniGame(const std::string& name) : host(std::make_unique<JavaHost>()) {
    const char* base = std::getenv("VELMORA_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp/velmora-tests") / "jni" / name;
    // Emptied so that nothing saved by an earlier run is read; two live games of one name would
    // share this folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dataDir = dir.string() + "/";
}

JniGame::~JniGame() { stop(); }

bool JniGame::start() {
    kel::Settings::setGameTimeClock(true);
    const char* assets = std::getenv("VELMORA_ASSETS");
    return host->start(assets ? assets : "assets", dataDir, WIDTH, HEIGHT);
}

void JniGame::stop() {
    // The destructor comes here too, so after a test's own stop() the second call finds no
    // instance and does nothing.
    if (eng::Application::hasInstance()) host->stop();
}

ListeningScene* JniGame::listen() {
    ListeningScene* scene = ListeningScene::create();
    eng::Application::getInstance().replaceScene(scene);
    frames(1);
    return scene;
}

void JniGame::settle() {
    for (int round = 0; round < 6; ++round) {
        host->waitUntilIdle();
        frames(1);
    }
}

std::vector<Message> JniGame::takeSent() {
    std::vector<Message> messages;
    for (const std::string& line : host->takeSent()) {
        // Split at the first bar only, so a parameter may hold bars: "f|a|b" gives "f" and "a|b".
        const std::size_t bar = line.find('|');
        messages.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return messages;
}

std::optional<eng::Vec2> JniGame::buttonCentre(const std::string& name) const {
    eng::Application& app = eng::Application::getInstance();
    const kel::Button* found = nullptr;
    std::function<void(eng::Node*, bool)> walk = [&](eng::Node* node, bool visible) {
        // A hidden node hides its whole subtree, whatever its children say of themselves.
        visible = visible && node->isVisible();
        auto* button = dynamic_cast<kel::Button*>(node);
        if (button && visible && !button->isLocked() && button->getAutomationName() == name) found = button;
        for (eng::Node* child : node->getChildren()) walk(child, visible);
    };
    if (app.getRunningScene()) walk(app.getRunningScene(), true);
    if (!found) return std::nullopt;
    // A button's content is centred on its origin.
    const eng::View& view = *app.getView();
    const eng::Vec2 design = found->convertToWorldSpace({0, 0});
    const eng::Vec2 frame = design * view.getScale() + view.getViewport().origin;
    // The y axis is turned over: with scale 0.5, origin (0, 20) and height 360, design (100, 200)
    // is frame (50, 120) and surface (50, 240).
    return eng::Vec2(frame.x, view.getFrameSize().height - frame.y);
}

void JniGame::tap(eng::Vec2 point) {
    NativeCalls::touch(0, 0, point.x, point.y);
    frames(1);
    NativeCalls::touch(2, 0, point.x, point.y);
    frames(1);
}

} // namespace jni_test
