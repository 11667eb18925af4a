// The four fragment shaders compile against a standard vertex shader, use the
// uniforms the game sets, and the terrain and darkening shaders draw what
// they are for (read back from a small offscreen frame).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <SDL.h>

namespace fs = std::filesystem;

namespace {

// Positions are passed on as clip coordinates, so no matrix is needed. A varying that a fragment
// shader reads must match one here in name and type, or the program does not link.
const char* VERTEX = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    gl_Position = vec4(a_position, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Without VELMORA_ASSETS the path is relative to the working directory. A missing file gives an
// empty string, which build() reports as missing.
std::string readShader(const char* name) {
    const char* root = std::getenv("VELMORA_ASSETS");
    std::ifstream in(fs::path(root ? root : "build/assets") / "data" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own hidden window, GL context and 64 by 64 target. Where one of these cannot
// be had the test is skipped, not failed, so that machines without a display can run the suite.
class Shaders : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does. It
        // may therefore meet any of the members still null or 0.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
        // The attributes must be set before the window and the context are created, as they take
        // effect there.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        _window = SDL_CreateWindow("shaders", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!_window) GTEST_SKIP() << "no window: " << SDL_GetError();
        _context = SDL_GL_CreateContext(_window);
        if (!_context) GTEST_SKIP() << "no GL ES 2 context: " << SDL_GetError();
        // Draw into a texture of our own: the window's surface may lack alpha.
        glGenTextures(1, &_target);
        glBindTexture(GL_TEXTURE_2D, _target);
        // The null pointer reserves storage without filling it; drawQuad clears it before drawing.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _target, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) GTEST_SKIP() << "no RGBA framebuffer";
        // Matches the target's size, so one pixel of the target is 1/64 of the quad each way.
        glViewport(0, 0, 64, 64);
    }
    void TearDown() override {
        // GL objects go first, while their context still exists, then the context, the window and
        // SDL itself. After an early skip the GL names are all 0, so no GL function is called
        // without a context.
        for (GLuint t : _textures) glDeleteTextures(1, &t);
        if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
        if (_target) glDeleteTextures(1, &_target);
        if (_program) glDeleteProgram(_program);
        if (_context) SDL_GL_DeleteContext(_context);
        if (_window) SDL_DestroyWindow(_window);
        SDL_Quit();
    }

    // Returns 0 on failure, with the shader deleted and the reason in `log`; on success `log` is
    // left as it was.
    static GLuint compile(GLenum type, const std::string& source, std::string& log) {
        const GLuint shader = glCreateShader(type);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // A longer message is cut to fit, and still ends in a zero.
            char buffer[2048] = {};
            glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
            log = buffer;
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // Builds the program for one fragment file; empty string on success, else the log.
    std::string build(const char* fragmentFile) {
        std::string log;
        const std::string source = readShader(fragmentFile);
        if (source.empty()) return std::string("missing ") + fragmentFile;
        const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX, log);
        if (!vs) return "vertex: " + log;
        const GLuint fs = compile(GL_FRAGMENT_SHADER, source, log);
        if (!fs) return std::string(fragmentFile) + ": " + log;
        _program = glCreateProgram();
        glAttachShader(_program, vs);
        glAttachShader(_program, fs);
        // Locations bound here count only from the next link on, so this must precede
        // glLinkProgram. The numbers 0, 1 and 2 are the ones drawQuad feeds.
        glBindAttribLocation(_program, 0, "a_position");
        glBindAttribLocation(_program, 1, "a_texCoord");
        glBindAttribLocation(_program, 2, "a_color");
        glLinkProgram(_program);
        // A shader attached to a program is only marked for deletion and lives on until the
        // program goes, so TearDown need not know of it.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(_program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            glGetProgramInfoLog(_program, sizeof buffer, nullptr, buffer);
            return std::string(fragmentFile) + " link: " + buffer;
        }
        // glUniform calls set values in the program in use, so tests must build before they set
        // uniforms.
        glUseProgram(_program);
        return "";
    }

    // Gives -1 for a name the linked program does not use, even if the source declares it, because
    // unused uniforms may be dropped.
    GLint uniform(const char* name) const { return glGetUniformLocation(_program, name); }

    // Binds the new texture to whichever unit is active and leaves it there, so the caller picks
    // the unit first. Sides should be powers of two, since GL ES 2 cannot repeat other sizes
    // without an extension.
    GLuint texture(GLenum format, int w, int h, const std::vector<uint8_t>& pixels, GLint filter) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // The rows are packed without padding. At the default alignment of 4, a row of three RGB
        // texels would be read as 12 bytes and not 9.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        // The default minifying filter expects mipmaps; without any, the texture would be
        // incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // Repeating lets coordinates run past 1, as in the terrain test, where they reach 12.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // Kept for TearDown to delete; the terrain test also takes the latest texture from here.
        _textures.push_back(t);
        return t;
    }

    // A 4 × 4 RGBA texture of one colour, sampled at the nearest texel.
    GLuint plainTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 4 * 4; ++i) pixels.insert(pixels.end(), {r, g, b, a});
        return texture(GL_RGBA, 4, 4, pixels, GL_NEAREST);
    }

    // A full-frame quad; texture coordinates run from (0, 0) at the top left
    // to `uv` at the bottom right, as a sprite's do.
    void drawQuad(float u, float v) {
        // The strip runs top left, bottom left, top right, bottom right. The texture coordinates
        // follow the same order, with 0 at the upper edge.
        const float position[] = {-1, 1, -1, -1, 1, 1, 1, -1};
        const float texCoord[] = {0, 0, 0, v, u, 0, u, v};
        // White at every corner, so a shader that multiplies by the vertex colour changes nothing.
        const float colour[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, position);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, texCoord);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, colour);
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        // Cleared to transparent, so an alpha of 0 read back can mean that nothing was drawn
        // there. Blending is not enabled, so the shader's own output is what the target holds.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // Pixel at x, y counted from the top left.
    std::vector<uint8_t> pixel(int x, int y) {
        std::vector<uint8_t> p(4);
        // glReadPixels counts rows from the bottom: y = 0 at the top is row 63.
        glReadPixels(x, 63 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    GLuint _program = 0;
    GLuint _target = 0;
    GLuint _framebuffer = 0;
    std::vector<GLuint> _textures;
};

// A fragment file and the uniforms that must survive linking.
struct ShaderCase {
    const char* file;
    std::vector<const char*> uniforms;
};

class ShaderUniforms : public Shaders, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(ShaderUniforms, CompilesAndUsesEveryUniformTheGameSets) {
    const std::string error = build(GetParam().file);
    // A fatal check, as without a linked program the uniform lookups mean nothing.
    ASSERT_EQ(error, "");
    for (const char* name : GetParam().uniforms) EXPECT_GE(uniform(name), 0) << GetParam().file << " ignores " << name;
}

INSTANTIATE_TEST_SUITE_P(
    All, ShaderUniforms,
    ::testing::Values(
        ShaderCase{"blur.frag", {"u_texture", "u_shift"}},
        ShaderCase{"terrain.frag", {"u_texture", "u_numTiles", "u_dataMap", "u_shadowX", "u_shadowIntensity"}},
        ShaderCase{"asset.frag",
                   {"u_texture", "u_spriteFrameRectOrigin", "u_spriteFrameRectSize", "u_sunPosition", "u_sunIntensity",
                    "u_firefliesPosition", "u_firefliesIntensity"}},
        ShaderCase{"darkening.frag", {"u_texture", "u_alpha", "u_firefliesPosition", "u_firefliesIntensity"}}),
    [](const auto& param) {
        // Test names may hold no dot, so "blur.frag" becomes "blur".
        std::string name = param.param.file;
        return name.substr(0, name.find('.'));
    });

TEST_F(Shaders, TerrainCutsTheHillAtTheDataMapsSurfaceAndShadesItByItsLight) {
    ASSERT_EQ(build("terrain.frag"), "");
    // Ground: plain orange. Data map: the surface one tile below the top of a
    // two-tile strip (luminance 128); the left half lit (alpha 64 = 1 unit),
    // the right half dark.
    glActiveTexture(GL_TEXTURE0);
    // Black at first: 48 bytes are 4 by 4 texels of three. The upload below replaces the pixels,
    // while the filter and wrap settings stay with the texture.
    texture(GL_RGB, 4, 4, std::vector<uint8_t>(48, 0), GL_NEAREST);
    std::vector<uint8_t> ground(4 * 4 * 3);
    for (size_t i = 0; i < ground.size(); i += 3) ground[i] = 240, ground[i + 1] = 120, ground[i + 2] = 40;
    glBindTexture(GL_TEXTURE_2D, _textures.back());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, ground.data());
    // The data map goes on a second unit, so the ground stays bound on the first.
    glActiveTexture(GL_TEXTURE1);
    std::vector<uint8_t> data;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) data.push_back(128), data.push_back(column < 2 ? 64 : 0);
    texture(GL_LUMINANCE_ALPHA, 4, 4, data, GL_NEAREST);
    glUniform1i(uniform("u_texture"), 0);
    glUniform1i(uniform("u_dataMap"), 1);
    // The same 12 by 2 goes to drawQuad, so one unit of texture coordinate is one tile. A tile is
    // then 64 / 2 = 32 pixels high and the surface lies near row 32.
    glUniform2f(uniform("u_numTiles"), 12.0f, 2.0f);
    // Left of the strip, which spans 0 to 12, so the first picture shows the ground without the
    // shadow although its intensity is already 1.
    glUniform1f(uniform("u_shadowX"), -1.0f);
    glUniform1f(uniform("u_shadowIntensity"), 1.0f);
    drawQuad(12.0f, 2.0f);

    EXPECT_EQ(pixel(10, 8)[3], 0) << "above the surface is cut away";
    EXPECT_EQ(pixel(50, 20)[3], 0);
    // Both points lie well below the surface at the same depth, one in the lit half and one in the
    // dark half, so only the light differs.
    const auto lit = pixel(10, 50), dark = pixel(54, 50);
    EXPECT_EQ(lit[3], 255) << "below the surface is ground";
    EXPECT_GT(lit[0], lit[2]) << "the ground keeps its colour";
    EXPECT_GT(int(lit[0]), int(dark[0]) + 40) << "light from the data map brightens the ground";
    EXPECT_GT(dark[0], 0) << "unlit ground is dim, not black";

    // The creature's shadow darkens the surface below it and nothing far away.
    const auto before = pixel(32, 33);
    glUniform1f(uniform("u_shadowX"), 6.0f);
    drawQuad(12.0f, 2.0f);
    EXPECT_LT(int(pixel(32, 33)[0]), int(before[0]) - 10);
    // Ground and light are the same all over the left half, so this other column must equal the
    // earlier lit pixel exactly unless the shadow reaches it.
    EXPECT_EQ(pixel(2, 50), lit);
}

TEST_F(Shaders, DarkeningCutsTheFirefliesLightOutOfTheNight) {
    ASSERT_EQ(build("darkening.frag"), "");
    glActiveTexture(GL_TEXTURE0);
    plainTexture(10, 16, 56, 230); // the night's colour
    glUniform1i(uniform("u_texture"), 0);
    glUniform1f(uniform("u_alpha"), 1.0f);
    glUniform2f(uniform("u_firefliesPosition"), 0.5f, 0.5f);
    glUniform1f(uniform("u_firefliesIntensity"), 0.2f);
    drawQuad(1.0f, 1.0f);
    // Only alpha matters here: the lower it is, the less the overlay hides. The fireflies sit at
    // (0.5, 0.5), the middle of the quad, far from the corner pixel.
    const int centre = pixel(32, 32)[3], corner = pixel(1, 1)[3];
    EXPECT_GE(corner, 220) << "away from the fireflies the night stays dark";
    EXPECT_LT(centre, corner / 2) << "around the fireflies the dark is lifted";

    glUniform1f(uniform("u_firefliesIntensity"), 0.0f);
    glUniform1f(uniform("u_alpha"), 0.5f);
    drawQuad(1.0f, 1.0f);
    // The night's alpha of 230 times 0.5 is 115; the tolerance of 3 allows for rounding.
    EXPECT_NEAR(pixel(32, 32)[3], 115, 3) << "no fireflies: the overlay at the given alpha";
}

TEST_F(Shaders, DecorationsAtNightAreLitByNearFirefliesButNotToDaylight) {
    ASSERT_EQ(build("asset.frag"), "");
    // A plain green decoration filling its frame (the whole square sheet);
    // the sun straight above it.
    glActiveTexture(GL_TEXTURE0);
    plainTexture(60, 200, 80, 255);
    glUniform1i(uniform("u_texture"), 0);
    // With the frame covering the whole texture, positions in the frame and texture coordinates
    // are the same.
    glUniform2f(uniform("u_spriteFrameRectOrigin"), 0.0f, 0.0f);
    glUniform2f(uniform("u_spriteFrameRectSize"), 1.0f, 1.0f);
    // Texture coordinates grow downwards, so a negative y lies above the frame.
    glUniform2f(uniform("u_sunPosition"), 0.5f, -2.0f);
    // Returns the green of the middle pixel, the strongest channel of the chosen colour and so the
    // clearest measure of brightness. Every uniform that varies is set on each call, so the order
    // of the draws does not matter.
    auto draw = [&](float sun, float fireflies, float firefliesX) {
        glUniform1f(uniform("u_sunIntensity"), sun);
        glUniform1f(uniform("u_firefliesIntensity"), fireflies);
        glUniform2f(uniform("u_firefliesPosition"), firefliesX, 0.5f);
        drawQuad(1.0f, 1.0f);
        return int(pixel(32, 32)[1]);
    };
    const int day = draw(1.0f, 0.0f, 0.5f);
    const int night = draw(0.0f, 0.0f, 0.5f);
    // The fireflies' intensity as the game sets it with many fireflies (24 F
    // for F = 0.9): beside the creature, and twenty sprite widths away.
    const int nearFireflies = draw(0.0f, 21.6f, 0.5f);
    const int farFromThem = draw(0.0f, 21.6f, 20.5f);
    // The limits scale with the daylight value. Were day 200, night would have to lie between 40
    // and 133, and the decoration beside the fireflies would have to stay below 150.
    EXPECT_LT(night, day * 2 / 3) << "night darkens a decoration";
    EXPECT_GT(night, day / 5) << "but leaves it visible";
    EXPECT_GT(nearFireflies, night + 15) << "fireflies beside it light it";
    EXPECT_LT(nearFireflies, day * 3 / 4) << "not to daylight";
    // Exact equality: at twenty widths even this strong light must fade to less than one step of
    // the 8-bit colour.
    EXPECT_EQ(farFromThem, night) << "fireflies far away leave it in the night";
}

} // namespace
