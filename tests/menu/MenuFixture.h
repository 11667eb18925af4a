#pragma once
// The menu in this process, as the program runs it: an offscreen GL view of
// 1280 × 720, the compiled asset tree with the menu's sheets loaded, the
// English texts, the encrypting file utility over a private writable
// directory, the sound engine over a back-end that records what it is asked
// to play, the platform bridge's handlers with every outgoing message
// recorded, and the game-time clock (so the popups' times are the frames'
// steps). Each test starts with a fresh player state, no popup shown yet,
// no banner server, and steps whole frames of 1/60 s. Buttons are pressed by
// their automation names through the input mapper, as the shell's `press`
// does.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "menu/MenuScene.h"
#include "shell/InputMapper.h"
#include "shell/UiAutomation.h"
#include "support/FakeSoundBackend.h"

namespace menu_test {

struct Message {
    std::string function, parameter;
    bool operator==(const Message&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Message& message);

class MenuTest : public ::testing::Test {
protected:
    static constexpr float DT = 1.0f / 60;
    using Status = shell::UiAutomation::PressStatus;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A menu made as the loading scene or a run makes it, entered and stepped
    // `frames` frames.
    MenuScene* startMenu(bool openShop = false, int frames = 2);
    static MenuScene* running();

    void step(int frames);
    void stepSeconds(float seconds) { step(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // Steps until `done` or `wallSeconds` of real time have passed (answers
    // from a server); whether it got done.
    bool stepUntil(const std::function<bool()>& done, double wallSeconds = 30);

    // A tap at the centre of the named button (down, one frame, up), when
    // it can be pressed; otherwise why not.
    Status press(const std::string& name);
    Status pressStatus(const std::string& name) const;
    // A drag of the slider whose handle is named so to the fraction of its
    // range, as the shell's `drag` makes it: down on the handle, moved along
    // the track, one frame, lifted; when it can be pressed, otherwise why not.
    Status drag(const std::string& name, float fraction);
    // A finger of the test's own, in design units, through the input mapper.
    void fingerDown(eng::Vec2 at);
    void fingerMove(eng::Vec2 at);
    void fingerUp();
    // The back key, pressed and released.
    void backKey();

    // What the platform bridge sent since the last clear.
    static std::vector<Message>& sent() { return _sent; }
    static bool wasSent(const std::string& function);
    // A message from the shell, handled on the next frame.
    static void receive(const std::string& function, const std::string& parameter);
    static FakeSoundBackend& sounds() { return *_sounds; }
    // How often the effect "name" was started.
    static std::size_t timesPlayed(const std::string& name);

    std::unique_ptr<shell::InputMapper> _input;

private:
    static inline FakeSoundBackend* _sounds = nullptr;
    static inline std::vector<Message> _sent;
};

} // namespace menu_test
