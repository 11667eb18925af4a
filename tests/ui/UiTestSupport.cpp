/*
 * Gives the toolkit tests a fixed environment and a way to act on it. Set-up replaces the global
 * screen metrics and registers white frames under the sheet names the widgets ask for; tear-down
 * puts the metrics back, so no test leaves its sizes to the next. Touches go through the
 * application's event dispatcher and time advances in steps the test chooses. Sound is opt-in: a
 * test that calls startSounds() gets a fake back-end whose plays can be counted until tear-down.
 */
#include "UiTestSupport.h"

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include <filesystem>
#include <fstream>
#include <memory>

#include "kel/Globals.h"
#include "sound/SoundEngine.h"
#include "sound/SoundEngineImpl.h"
#include "support/FakeSoundBackend.h"
#include "support/TestEnv.h"
#include "ui/FastLabel.h"

namespace ui_test {

namespace {

// The frame covers its whole texture. Sizes are cut to whole pixels for the texture but not for
// the frame, so they should be whole numbers.
void addFrame(const std::string& name, float w, float h) {
    eng::Texture2D* texture = render_test::makeTexture(static_cast<int>(w), static_cast<int>(h),
                                                       [](int, int) { return eng::Color4B(255, 255, 255, 255); });
    eng::SpriteFrameCache::getInstance()->addSpriteFrame(
        eng::SpriteFrame::createWithTexture(texture, eng::Rect(0, 0, w, h)), name);
}

} // namespace

void UiTest::SetUp() {
    RenderTest::SetUp();
    // Saved before the lines below overwrite them; TearDown() restores from these copies.
    _savedWidth = SCREEN_WIDTH;
    _savedHeight = SCREEN_HEIGHT;
    _savedUnit = UI_UNIT;
    SCREEN_WIDTH = SCREEN;
    SCREEN_HEIGHT = SCREEN;
    UI_UNIT = UNIT;
    addFrame("popup", POPUP_W, POPUP_H);
    addFrame("button_close", CLOSE_SIZE, CLOSE_SIZE);
    addFrame("slider", TRACK_W, TRACK_H);
    addFrame("button_slider", HANDLE_SIZE, HANDLE_SIZE);
    // The label cache outlives a single test, so it is emptied here and again in TearDown().
    FastLabel::clearCache();
}

void UiTest::TearDown() {
    if (_sounds) {
        // The engine stops before its back-end is taken away. Removing the back-end ends the
        // fake's life, so `_sounds` must be cleared with it.
        SoundEngine::deinit();
        SoundEngineImpl::setBackend(nullptr);
        _sounds = nullptr;
    }
    RenderTest::TearDown();
    FastLabel::clearCache();
    SCREEN_WIDTH = _savedWidth;
    SCREEN_HEIGHT = _savedHeight;
    UI_UNIT = _savedUnit;
}

FakeSoundBackend& UiTest::startSounds() {
    std::filesystem::create_directories(dir() + "sounds");
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the engine starts.
    std::ofstream(dir() + "sounds/metadata.csv", std::ios::binary) << "popup;400\nbutton_back;200\nbutton_alt;150\n";
    auto fake = std::make_unique<FakeSoundBackend>();
    // Taken before the move below, which hands over ownership and leaves `fake` empty.
    _sounds = fake.get();
    SoundEngineImpl::setBackend(std::move(fake));
    SoundEngine::init();
    return *_sounds;
}

// Counts by the file the engine maps the name to. Without startSounds() the answer is 0, not an
// error.
int UiTest::plays(const std::string& name) const {
    return _sounds ? static_cast<int>(_sounds->idsOf(SoundEngineImpl::fileFor(name)).size()) : 0;
}

void UiTest::step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) testing_support::stepFrame(dt);
}

eng::Node* UiTest::box(float w, float h) {
    eng::Node* node = eng::Node::create();
    node->setContentSize(eng::Size(w, h));
    node->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    return node;
}

Finger& Finger::down() {
    _send(eng::EventTouch::EventCode::BEGAN);
    return *this;
}

Finger& Finger::moveTo(eng::Vec2 at) {
    // The touch moves before the event goes out, so listeners read the new position.
    _touch.moveTo(at);
    _send(eng::EventTouch::EventCode::MOVED);
    return *this;
}

Finger& Finger::up() {
    _send(eng::EventTouch::EventCode::ENDED);
    return *this;
}

Finger& Finger::cancel() {
    _send(eng::EventTouch::EventCode::CANCELLED);
    return *this;
}

// One touch object serves the whole gesture, from down() to up() or cancel(). The event lives on
// the stack and is gone after the dispatch, so a listener must not keep it.
void Finger::_send(eng::EventTouch::EventCode code) {
    eng::EventTouch event(code, {&_touch});
    eng::Application::getInstance().getEventDispatcher().dispatchEvent(&event);
}

} // namespace ui_test

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

// The leak check runs when the tests are done, while the GL driver's threads
// are all still idle, instead of at process exit: there, LeakSanitizer's
// thread tracer (GCC 12) was seen to crash on this binary while the driver's
// threads wound down, depending only on how many tests had run before.
class EarlyLeakCheck : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override { __lsan_do_leak_check(); }
};

// Initialised before main() for the sake of its side effect; the value itself means nothing. The
// listener list takes ownership of the new listener.
const bool EARLY_LEAK_CHECK_INSTALLED = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EarlyLeakCheck());
    return true;
}();

} // namespace
#endif
