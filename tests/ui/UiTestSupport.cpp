#include "UiTestSupport.h"

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "kel/Globals.h"
#include "support/TestEnv.h"
#include "ui/FastLabel.h"

namespace ui_test {

namespace {

void addFrame(const std::string& name, float w, float h) {
    eng::Texture2D* texture = render_test::makeTexture(static_cast<int>(w), static_cast<int>(h),
                                                       [](int, int) { return eng::Color4B(255, 255, 255, 255); });
    eng::SpriteFrameCache::getInstance()->addSpriteFrame(eng::SpriteFrame::createWithTexture(texture, eng::Rect(0, 0, w, h)),
                                                         name);
}

} // namespace

void UiTest::SetUp() {
    RenderTest::SetUp();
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
    FastLabel::clearCache();
}

void UiTest::TearDown() {
    RenderTest::TearDown();
    FastLabel::clearCache();
    SCREEN_WIDTH = _savedWidth;
    SCREEN_HEIGHT = _savedHeight;
    UI_UNIT = _savedUnit;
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

void Finger::_send(eng::EventTouch::EventCode code) {
    eng::EventTouch event(code, {&_touch});
    eng::Application::getInstance().getEventDispatcher().dispatchEvent(&event);
}

} // namespace ui_test
