// Shader programs and program states: uniforms by name, compile failures, the
// shader effect, and rebuilding after the renderer is recreated.

#include "support/RenderFixture.h"

#include <fstream>

#include "engine/app/Application.h"
#include "engine/base/Log.h"
#include "engine/event/EventDispatcher.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/Sprite.h"
#include "kel/ShaderEffect.h"
#include "shell/DesktopView.h"

using namespace eng;
using namespace render_test;

namespace {

// Each output channel has its own inputs, so a uniform that goes to the wrong place shows in the
// wrong channel: red is u_float + u_vec4.x, green is u_vec2.y plus the second texture's green, and
// blue is u_vec3.z. The sprite's white texture multiplies all of them by one.
const char* const UNIFORMS_SHADER = R"(
precision mediump float;
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
uniform sampler2D u_second;
uniform float u_float;
uniform vec2 u_vec2;
uniform vec3 u_vec3;
uniform vec4 u_vec4;
void main() {
    vec4 second = texture2D(u_second, v_texCoord);
    gl_FragColor = vec4(u_float + u_vec4.x, u_vec2.y + second.g, u_vec3.z, 1.0) * texture2D(u_texture, v_texCoord);
}
)";

// Two texels scaled by FRAME / 2 give a side of FRAME, so from the origin the sprite covers the
// whole frame and any pixel can be read.
Sprite* fullScreenWhite() {
    Sprite* s = Sprite::createWithTexture(makeTexture(2, 2, [](int, int) { return Color4B(255, 255, 255, 255); }));
    s->setAnchorPoint({0, 0});
    s->setScale(FRAME / 2.f);
    return s;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos + 1)) ++n;
    return n;
}

// The stream closes when the function returns, so the text is on disk before a test loads it. An
// existing file of that name is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace

class ProgramStateUniforms : public RenderTest {};

TEST_F(ProgramStateUniforms, UniformsSetByNameChangeTheOutput) {
    GLProgram* program = GLProgram::createWithFragmentSource(UNIFORMS_SHADER);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    // Black has green 0 and adds nothing to the green channel until the table swaps in the green
    // texture.
    Texture2D* black = makeTexture(1, 1, [](int, int) { return Color4B(0, 0, 0, 255); });
    Texture2D* green = makeTexture(1, 1, [](int, int) { return Color4B(0, 255, 0, 255); });
    state->setUniformTexture("u_second", black);
    Sprite* s = fullScreenWhite();
    s->setGLProgramState(state);
    scene()->addChild(s);

    struct Case {
        const char* what;
        std::function<void()> set;
        Rgba expected;
    };
    // The cases build on each other, because the same state keeps its values from one to the next;
    // reordering them changes the expected colours. Red goes from 0.5 * 255 ≈ 128 to (0.5 + 0.25)
    // * 255 ≈ 191, and ends at 0.25 * 255 ≈ 64 once u_float is back at zero.
    const Case cases[] = {
        {"nothing set", [] {}, {0, 0, 0, 255}},
        {"float", [&] { state->setUniformFloat("u_float", 0.5f); }, {128, 0, 0, 255}},
        {"vec4 adds to it",
         [&] {
             state->setUniformVec4("u_vec4", {0.25f, 0, 0, 0});
         },
         {191, 0, 0, 255}},
        {"vec2",
         [&] {
             // Green becomes 0.5 * 255 ≈ 128 while red stays at 191, so setting one uniform must
             // not reset another.
             state->setUniformVec2("u_vec2", {0.0f, 0.5f});
         },
         {191, 128, 0, 255}},
        {"vec3",
         [&] {
             state->setUniformVec3("u_vec3", {0, 0, 1.0f});
         },
         {191, 128, 255, 255}},
        {"texture on its own unit", [&] { state->setUniformTexture("u_second", green); }, {191, 255, 255, 255}},
        {"setting again replaces", [&] { state->setUniformFloat("u_float", 0.0f); }, {64, 255, 255, 255}},
        {"unknown names are ignored", [&] { state->setUniformFloat("u_nothing", 1.0f); }, {64, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        drawFrame();
        // The tolerance of 2 takes up the rounding of values such as 127.5 and 191.25.
        EXPECT_TRUE(readPixel(100, 100).near(c.expected, 2)) << readPixel(100, 100);
    }
}

TEST_F(ProgramStateUniforms, SharedStateIsOnePerProgram) {
    GLProgram* program = GLProgram::createWithFragmentSource(GLProgram::DEFAULT_FRAGMENT_SHADER);
    GLProgramState* a = GLProgramState::getOrCreateWithGLProgram(program);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(program), a);
    // create() makes a separate state, so uniforms set on it stay apart from those of the shared
    // one.
    EXPECT_NE(GLProgramState::create(program), a);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(nullptr), nullptr);
}

TEST_F(ProgramStateUniforms, ACompileErrorIsReportedOnceAndGivesNoProgram) {
    ::testing::internal::CaptureStderr();
    // The body uses an undeclared name and lacks a semicolon, so it cannot compile. The capture is
    // ended before the checks, which lets their own messages reach the real stderr.
    GLProgram* program = GLProgram::createWithFragmentSource("precision mediump float; void main() { oops }");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(occurrences(err, "cannot compile the fragment shader"), 1u) << err;
}

class ShaderEffectTest : public RenderTest {
protected:
    // The base set-up comes first, then the file is written to dir(), from where the tests load it
    // by its bare name.
    void SetUp() override {
        RenderTest::SetUp();
        // A uniform that has not been set is zero in GL, so u_tint must be given a value before
        // anything but zero comes out.
        writeFile(dir() + "tint.frag", R"(
            precision mediump float;
            varying vec4 v_color;
            varying vec2 v_texCoord;
            uniform sampler2D u_texture;
            uniform vec4 u_tint;
            void main() { gl_FragColor = u_tint * v_color * texture2D(u_texture, v_texCoord); }
        )");
    }
};

TEST_F(ShaderEffectTest, BuildsFromAFragmentFileAndItsStateDrives) {
    // The RefPtr holds its own reference, so the effect does not depend on the autorelease pool.
    RefPtr<kel::ShaderEffect> effect(kel::ShaderEffect::create("tint.frag"));
    ASSERT_TRUE(effect);
    ASSERT_NE(effect->getGLProgramState(), nullptr);
    EXPECT_NE(effect->getFragmentSource().find("u_tint"), std::string::npos);
    // A green tint times a white texture and a white sprite colour gives pure green; any other
    // result means that the uniform or the program did not reach the sprite.
    effect->getGLProgramState()->setUniformVec4("u_tint", {0, 1, 0, 1});
    Sprite* s = fullScreenWhite();
    s->setGLProgramState(effect->getGLProgramState());
    scene()->addChild(s);
    drawFrame();
    EXPECT_EQ(readPixel(10, 10), (Rgba{0, 255, 0, 255}));
}

TEST_F(ShaderEffectTest, MissingOrBrokenFragmentFileGivesNull) {
    // The source is well formed except for the undeclared name, so the file loads and the failure
    // comes from the compiler. The second file fails earlier, at loading.
    writeFile(dir() + "broken.frag", "precision mediump float; void main() { gl_FragColor = nope; }");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kel::ShaderEffect::create("broken.frag"), nullptr);
    EXPECT_EQ(kel::ShaderEffect::create("no_such_shader.frag"), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Two failed creations give one compile message: the missing file is reported by its name and
    // must not reach the compiler.
    EXPECT_EQ(occurrences(err, "cannot compile"), 1u) << err;
    EXPECT_EQ(occurrences(err, "no_such_shader.frag"), 1u) << err;
}

TEST_F(ShaderEffectTest, ListensAtPriorityMinusOneWhileItLives) {
    EventDispatcher& dispatcher = Application::getInstance().getEventDispatcher();
    // Other listeners may already be registered, so the test compares against this count instead
    // of a fixed number.
    const std::size_t before = dispatcher.getListenerCount();
    {
        // The inner scope ends the effect's life before the last count is taken.
        RefPtr<kel::ShaderEffect> effect(kel::ShaderEffect::create("tint.frag"));
        ASSERT_TRUE(effect);
        EXPECT_EQ(dispatcher.getListenerCount(), before + 1);
        // The effect rebuilds its program between a listener at −2 and one at 1.
        GLProgram* program = effect->getGLProgramState()->getGLProgram();
        // Zero means that the listener was not called, so both values must have changed after the
        // event.
        std::uint32_t seenEarly = 0, seenLate = 0;
        auto* early = EventListenerCustom::create(EVENT_RENDERER_RECREATED,
                                                  [&](EventCustom*) { seenEarly = program->getGeneration(); });
        // Lower priorities run first. At -2 this listener still sees the old generation, while the
        // later one sees the rebuilt program, so the two numbers differ only if the effect acts
        // between them.
        dispatcher.addEventListenerWithFixedPriority(early, -2);
        auto* late = dispatcher.addCustomEventListener(EVENT_RENDERER_RECREATED,
                                                       [&](EventCustom*) { seenLate = program->getGeneration(); });
        Application::getInstance().notifyRendererRecreated();
        EXPECT_NE(seenEarly, 0u);
        EXPECT_NE(seenLate, 0u);
        EXPECT_NE(seenEarly, seenLate);
        EXPECT_TRUE(program->isLinked());
        // Both lambdas refer to locals of this scope, so they have to be removed before it closes.
        dispatcher.removeEventListener(early);
        dispatcher.removeEventListener(late);
        // References still held by the pool could keep the effect alive past its RefPtr, and the
        // final count would stay one too high. This drain clears them while the effect is still
        // held; the one after the scope clears what its destruction leaves.
        AutoreleasePool::getInstance().drain();
    }
    AutoreleasePool::getInstance().drain();
    EXPECT_EQ(dispatcher.getListenerCount(), before);
}

class RendererRecreated : public ShaderEffectTest {
protected:
    // The effect shows through the sprite in the scene that carries its state. The result holds 64
    // pixels per row with the bottom row first, so pixel (x, y) is at y * 64 + x.
    std::vector<Rgba> drawWithEffect(kel::ShaderEffect* effect) {
        drawFrame();
        (void)effect;
        return readRect(0, 0, 64, 64);
    }
};

TEST_F(RendererRecreated, NodeWithAShaderEffectDrawsTheSamePixelsAfterTheEvent) {
    RefPtr<kel::ShaderEffect> effect(kel::ShaderEffect::create("tint.frag"));
    ASSERT_TRUE(effect);
    GLProgramState* state = effect->getGLProgramState();
    state->setUniformVec4("u_tint", {1, 0.5f, 0.25f, 1});
    // Red grows with x and green with y, so a swapped axis or a flip after the rebuild would
    // change the pixels.
    Sprite* s = Sprite::createWithTexture(makeTexture(4, 4, [](int x, int y) {
        return Color4B(static_cast<std::uint8_t>(60 * x), static_cast<std::uint8_t>(60 * y), 200, 255);
    }));
    s->getTexture()->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    s->setAnchorPoint({0, 0});
    // Four texels at 16 pixels each fill exactly the 64 × 64 area that is compared.
    s->setScale(16);
    s->setGLProgramState(state);
    scene()->addChild(s);
    const std::vector<Rgba> before = drawWithEffect(effect);
    // Pixel (40, 40) is in column 40 / 16 = 2 and in the second row from the top, y = 1. The texel
    // (120, 60, 200) times the tint (1, 0.5, 0.25) gives (120, 30, 50).
    ASSERT_TRUE(before[static_cast<std::size_t>(40 * 64 + 40)].near({120, 30, 50, 255}, 3)) << before[40 * 64 + 40];

    const std::uint32_t oldGeneration = state->getGLProgram()->getGeneration();
    Application::getInstance().notifyRendererRecreated();
    EXPECT_EQ(effect->getGLProgramState(), state) << "the program state object stays";
    EXPECT_NE(state->getGLProgram()->getGeneration(), oldGeneration) << "the program was really rebuilt";
    EXPECT_TRUE(state->getGLProgram()->isLinked());
    // The tint is not set again, so equal pixels show that the uniform values outlived the
    // rebuild. The comparison is exact, without a tolerance.
    EXPECT_EQ(drawWithEffect(effect), before);
}

TEST_F(RendererRecreated, AfterANewContextTexturesProgramsAndRenderTexturesWork) {
    RefPtr<kel::ShaderEffect> effect(kel::ShaderEffect::create("tint.frag"));
    ASSERT_TRUE(effect);
    effect->getGLProgramState()->setUniformVec4("u_tint", {0.5f, 1, 1, 1});
    Sprite* s = Sprite::createWithTexture(
        makeTexture(4, 4, [](int x, int) { return x < 2 ? Color4B(255, 0, 0, 255) : Color4B(0, 0, 255, 255); }));
    s->getTexture()->setTexParameters({TEX_NEAREST, TEX_NEAREST, TEX_CLAMP_TO_EDGE, TEX_CLAMP_TO_EDGE});
    s->setAnchorPoint({0, 0});
    s->setScale(16);
    s->setGLProgramState(effect->getGLProgramState());
    scene()->addChild(s);
    RenderTexture* rt = RenderTexture::create(32, 32);
    // This lies outside the 64 × 64 area, so the render texture cannot influence the comparison of
    // the two drawings.
    rt->setPosition(150, 150);
    scene()->addChild(rt);
    const std::vector<Rgba> before = drawWithEffect(effect);

    auto* view = static_cast<shell::DesktopView*>(Application::getInstance().getView());
    // The new context has to exist before the event, since the listeners create their GL objects
    // in whichever context is current.
    ASSERT_TRUE(view->recreateContext());
    Application::getInstance().notifyRendererRecreated(true);
    EXPECT_EQ(drawWithEffect(effect), before);
    // Render textures draw again (they come back cleared).
    rt->beginWithClear(0, 1, 0, 1);
    rt->end();
    const auto image = rt->readPixels();
    ASSERT_FALSE(image.empty());
    // Byte 1 is the green of the first pixel. The whole texture was cleared to green, so the row
    // order does not matter.
    EXPECT_EQ(image[1], 255);
}
