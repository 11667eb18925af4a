/*
 * Compiles a vertex and a fragment shader, links them into a GL program and keeps the sources so
 * that the same object can be built again. A build runs in a fixed order: initWithByteArrays
 * compiles and attaches, link links, updateUniforms looks up the built-in uniforms. The
 * constructor and destructor maintain a set of live programs, which reloadAll walks. One counter
 * shared by the programs stamps their builds, so that holders of uniform locations can tell when
 * theirs are out of date.
 */
#include "engine/render/GLProgram.h"

#include <unordered_set>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/GL.h"

namespace eng {

// The attribute names must match those bound in initWithByteArrays, and u_viewProjection the name
// looked up in updateUniforms. A fragment shader has to declare the varyings with the same names
// and types, or linking fails.
const char* const GLProgram::STANDARD_VERTEX_SHADER = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_viewProjection;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_viewProjection * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const GLProgram::DEFAULT_FRAGMENT_SHADER = R"(
precision mediump float;
varying vec4 v_color;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

namespace {
// Holds plain pointers without retaining them, so being listed does not keep a program alive.
std::unordered_set<GLProgram*>& livePrograms() {
    static std::unordered_set<GLProgram*> programs;
    return programs;
}
// Starts at 1 because 0 marks a uniform in GLProgramState that was never looked up. The first
// program built takes 1 in reset and 2 in updateUniforms; a rebuild moves it on to 3 and then 4.
std::uint32_t NEXT_GENERATION = 1;
} // namespace

GLProgram* GLProgram::createWithByteArrays(const std::string& vertexSource, const std::string& fragmentSource) {
    auto* program = new GLProgram();
    if (program->initWithByteArrays(vertexSource, fragmentSource) && program->link()) {
        program->updateUniforms();
        program->autorelease();
        return program;
    }
    // Gives up the reference from new; the destructor then takes the program out of the live set.
    program->release();
    return nullptr;
}

GLProgram* GLProgram::createWithFragmentSource(const std::string& fragmentSource) {
    return createWithByteArrays(STANDARD_VERTEX_SHADER, fragmentSource);
}

GLProgram::GLProgram() { livePrograms().insert(this); }

GLProgram::~GLProgram() {
    livePrograms().erase(this);
    reset();
}

unsigned GLProgram::_compile(unsigned type, const std::string& source) {
    const GLuint shader = GL.CreateShader(type);
    const GLchar* text = source.c_str();
    GL.ShaderSource(shader, 1, &text, nullptr);
    GL.CompileShader(shader);
    GLint ok = 0;
    GL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        GL.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one zero byte, so that a log length of 0 still prints as an empty string.
        std::vector<GLchar> info(static_cast<std::size_t>(length > 0 ? length : 1), 0);
        GL.GetShaderInfoLog(shader, static_cast<GLsizei>(info.size()), nullptr, info.data());
        log("cannot compile the %s shader:\n%s", type == GL_VERTEX_SHADER ? "vertex" : "fragment", info.data());
        GL.DeleteShader(shader);
        return 0;
    }
    return shader;
}

bool GLProgram::initWithByteArrays(const std::string& vertexSource, const std::string& fragmentSource) {
    reset();
    // Stored before compiling, and left alone by reset, so a program whose build failed can still
    // be rebuilt later.
    _vertexSource = vertexSource;
    _fragmentSource = fragmentSource;
    _vertexShader = _compile(GL_VERTEX_SHADER, vertexSource);
    // A failed vertex shader skips the fragment shader, so only the first error is logged.
    _fragmentShader = _vertexShader ? _compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    if (!_vertexShader || !_fragmentShader) {
        reset();
        return false;
    }
    _program = GL.CreateProgram();
    GL.AttachShader(_program, _vertexShader);
    GL.AttachShader(_program, _fragmentShader);
    // Attribute bindings take effect at the next link, so they have to be made before link() runs.
    GL.BindAttribLocation(_program, ATTRIB_POSITION, "a_position");
    GL.BindAttribLocation(_program, ATTRIB_COLOR, "a_color");
    GL.BindAttribLocation(_program, ATTRIB_TEX_COORD, "a_texCoord");
    return true;
}

bool GLProgram::link() {
    if (!_program) return false;
    GL.LinkProgram(_program);
    // GL keeps an attached shader until its program is deleted, so the names can be given up here
    // whether or not linking succeeded. Zeroing them stops reset from deleting them a second time.
    GL.DeleteShader(_vertexShader);
    GL.DeleteShader(_fragmentShader);
    _vertexShader = _fragmentShader = 0;
    GLint ok = 0;
    GL.GetProgramiv(_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        GL.GetProgramiv(_program, GL_INFO_LOG_LENGTH, &length);
        std::vector<GLchar> text(static_cast<std::size_t>(length > 0 ? length : 1), 0);
        GL.GetProgramInfoLog(_program, static_cast<GLsizei>(text.size()), nullptr, text.data());
        log("cannot link the shader program:\n%s", text.data());
        GL.DeleteProgram(_program);
        _program = 0;
        return false;
    }
    _linked = true;
    return true;
}

void GLProgram::updateUniforms() {
    _locations.clear();
    _generation = NEXT_GENERATION++;
    // A newly linked program has its uniforms at zero, so no camera matrix counts as uploaded yet.
    appliedViewProjectionVersion = 0;
    if (!_linked) return;
    _viewProjectionLocation = GL.GetUniformLocation(_program, "u_viewProjection");
    const GLint sampler = GL.GetUniformLocation(_program, "u_texture");
    // glUniform1i writes to the program in use, so this one must be current before its sampler is
    // pointed at unit 0. It stays in use afterwards.
    GL.UseProgram(_program);
    if (sampler >= 0) GL.Uniform1i(sampler, 0);
    ENG_GL_CHECK();
}

void GLProgram::reset() {
    if (_vertexShader) GL.DeleteShader(_vertexShader);
    if (_fragmentShader) GL.DeleteShader(_fragmentShader);
    if (_program) GL.DeleteProgram(_program);
    _vertexShader = _fragmentShader = _program = 0;
    _linked = false;
    _viewProjectionLocation = -1;
    _locations.clear();
    // Locations cached elsewhere go stale as soon as the program is dropped, even if no new build
    // succeeds.
    _generation = NEXT_GENERATION++;
}

bool GLProgram::rebuild() {
    const std::string vertex = _vertexSource, fragment = _fragmentSource;
    if (!initWithByteArrays(vertex, fragment) || !link()) return false;
    updateUniforms();
    return true;
}

void GLProgram::reloadAll(bool contextLost) {
    const std::vector<GLProgram*> programs(livePrograms().begin(), livePrograms().end());
    if (contextLost) {
        // Must come before rebuild, whose reset would otherwise delete these names in the new
        // context, where the same numbers may already belong to other objects.
        for (GLProgram* program : programs) program->_program = program->_vertexShader = program->_fragmentShader = 0;
    }
    for (GLProgram* program : programs) {
        if (!program->_vertexSource.empty()) program->rebuild();
    }
}

int GLProgram::getUniformLocation(const std::string& name) {
    if (!_linked) return -1;
    auto it = _locations.find(name);
    if (it != _locations.end()) return it->second;
    const GLint location = GL.GetUniformLocation(_program, name.c_str());
    // A missing uniform is cached as -1 too, so asking again costs no GL call.
    _locations.emplace(name, location);
    return location;
}

} // namespace eng
