// Screen attributes and the largest graphics set.

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "kel/Globals.h"
#include "kel/Screen.h"

namespace {

// A frame size and dots per inch, with the clamped size, interface unit and graphics set they must
// give.
struct ScreenCase {
    float width, height;
    int dpi;
    kel::ScreenAttributes expected;
    const char* set;
};

class ScreenAttributesTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenAttributesTest, ClampTheAspectAndPickTheSet) {
    const ScreenCase& c = GetParam();
    const kel::ScreenAttributes a = kel::computeScreenAttributes(c.width, c.height, c.dpi);
    EXPECT_EQ(a.width, c.expected.width);
    EXPECT_EQ(a.height, c.expected.height);
    EXPECT_EQ(a.uiUnit, c.expected.uiUnit);
    // The set is chosen from the clamped size, not from the frame: 1126 by 633 is looked up as
    // 1125 by 633.
    EXPECT_EQ(kel::defaultGraphicsSet(a.width, a.height), c.set);
}

// A frame that is too wide keeps its height: 1080 * 16 / 9 = 1920. One that is too narrow keeps
// its width: 1024 * 3 / 4 = 768. Results are cut, not rounded, so 633 * 16 / 9 = 1125.3 gives
// 1125, and 1127 by 634 stays as it is because its limit is 1127.1. These two neighbours also lie
// on either side of the step from q3 to q4. For 1 by 1 the height would be cut from 0.75 to 0,
// hence the lower bound of one.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenAttributesTest,
                         ::testing::Values(ScreenCase{2560, 1080, 160, {1920, 1080, 59}, "q4"}, // wider than 16:9
                                           ScreenCase{1024, 1024, 160, {1024, 768, 35}, "q3"},  // narrower than 4:3
                                           ScreenCase{1126, 633, 160, {1125, 633, 39}, "q3"},   // just wider than 16:9
                                           ScreenCase{1127, 634, 160, {1127, 634, 39}, "q4"},
                                           ScreenCase{1024, 845, 160, {1024, 768, 35}, "q3"},
                                           ScreenCase{1200, 900, 160, {1200, 900, 42}, "q4"},
                                           ScreenCase{1280, 720, 160, {1280, 720, 44}, "q4"}, // min(59.2, 44.8)
                                           ScreenCase{
                                               1280, 960, 100, {1280, 960, 37}, "q4"}, // the dots per inch decide
                                           ScreenCase{1280.9f, 720.9f, 160, {1280, 720, 44}, "q4"}, // fractions are cut
                                           ScreenCase{0, 0, 160, {0, 0, 0}, "q3"},
                                           // A frame of a pixel or two keeps a design size of at least one.
                                           ScreenCase{1, 1, 160, {1, 1, 0}, "q3"},
                                           ScreenCase{3, 1000, 160, {3, 2, 0}, "q3"},
                                           ScreenCase{16384, 1, 160, {1, 1, 0}, "q3"}));

// A view with a set frame size and no window or GL context, enough for the code that only asks how
// large the frame is.
class FixedView : public eng::View {
public:
    explicit FixedView(eng::Size size) : _size(size) {}
    eng::Size getFrameSize() const override { return _size; }
    void swapBuffers() override {}
    bool hasGLContext() const override { return false; }

private:
    eng::Size _size;
};

TEST(ResetScreenAttributes, SetsTheGlobalsAndTheDesignResolutionFromTheView) {
    eng::Application& app = eng::Application::getInstance();
    // The view and the dots per inch must be in place before resetScreenAttributes, which works
    // from them.
    app.setView(std::make_unique<FixedView>(eng::Size(2560, 1080)));
    app.setDPI(160);
    kel::resetScreenAttributes();
    EXPECT_EQ(SCREEN_WIDTH, 1920);
    EXPECT_EQ(SCREEN_HEIGHT, 1080);
    EXPECT_EQ(UI_UNIT, 59);
    EXPECT_EQ(app.getDesignResolutionSize(), eng::Size(1920, 1080));
    EXPECT_EQ(app.getView()->getDesignResolutionSize(), eng::Size(1920, 1080));
    // The application is a singleton, so it is destroyed here to keep this view from reaching
    // later tests.
    eng::Application::destroyInstance();
}

} // namespace
