#pragma once
// Shared pieces of the toolkit tests: a running scene with fixed screen
// metrics and fixture frames for the toolkit's sheet names, a finger that
// sends touches through the application's real event dispatcher, and a log of
// callback calls.

#include <string>
#include <vector>

#include "engine/event/Event.h"
#include "support/RenderFixture.h"

class FakeSoundBackend;

namespace eng {
class Node;
}

namespace ui_test {

// Screen metrics of the tests: the GL frame of the render fixture, and a UI
// unit of 10 pixels (so 1.2 U = 12).
constexpr int SCREEN = render_test::FRAME;
constexpr int UNIT = 10;

// Sizes of the fixture frames: "popup" 200 × 160, "button_close" 40 × 40,
// "slider" 200 × 20, "button_slider" 30 × 30 (plain white).
constexpr float POPUP_W = 200, POPUP_H = 160, CLOSE_SIZE = 40, TRACK_W = 200, TRACK_H = 20, HANDLE_SIZE = 30;

class UiTest : public render_test::RenderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Steps the application's scheduler and action manager `frames` times.
    void step(int frames = 1, float dt = 1.0f / 60);
    // A node of the given size, centred on its origin like button content.
    static eng::Node* box(float w, float h);
    // Starts the sound engine on a fake back-end with the toolkit's sounds
    // ("popup", "button_back", "button_alt"); stopped again after the test.
    FakeSoundBackend& startSounds();
    // How often the sound of that name was played.
    int plays(const std::string& name) const;

private:
    int _savedWidth = 0, _savedHeight = 0, _savedUnit = 0;
    FakeSoundBackend* _sounds = nullptr; // owned by the sound engine's back-end
};

// One finger; id 0 is the first finger.
class Finger {
public:
    explicit Finger(eng::Vec2 at, int id = 0) : _touch(id, at) {}
    Finger(float x, float y, int id = 0) : Finger(eng::Vec2(x, y), id) {}

    Finger& down();
    Finger& moveTo(eng::Vec2 at);
    Finger& moveTo(float x, float y) { return moveTo(eng::Vec2(x, y)); }
    Finger& moveBy(float dx, float dy) { return moveTo(_touch.getLocation() + eng::Vec2(dx, dy)); }
    Finger& up();
    Finger& cancel();
    eng::Vec2 at() const { return _touch.getLocation(); }

private:
    void _send(eng::EventTouch::EventCode code);
    eng::Touch _touch;
};

// Calls of callbacks in order, e.g. {"press", "hover", "trigger"}.
struct CallLog {
    std::vector<std::string> calls;
    void add(const std::string& call) { calls.push_back(call); }
    void clear() { calls.clear(); }
};

} // namespace ui_test
