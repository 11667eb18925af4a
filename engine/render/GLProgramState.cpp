/*
 * Stores uniform values by name on the CPU and uploads them when apply runs. The setters go
 * through _uniform, which finds or adds the entry for a name; none of them calls GL, so values can
 * be set before the program is in use. apply resolves names to locations and repeats that only
 * when the program's generation has changed. States handed out by getOrCreateWithGLProgram are
 * also listed in a map by program, from which the destructor removes them.
 */
#include "engine/render/GLProgramState.h"

#include <unordered_map>

#include "engine/render/GL.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture2D.h"

namespace eng {

namespace {
// Neither key nor value is retained by the map. The key stays valid because the listed state
// retains its program, and the entry goes when the state dies.
std::unordered_map<GLProgram*, GLProgramState*>& sharedStates() {
    static std::unordered_map<GLProgram*, GLProgramState*> states;
    return states;
}
} // namespace

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
    if (!program) return nullptr;
    auto it = sharedStates().find(program);
    if (it != sharedStates().end()) return it->second;
    GLProgramState* state = create(program);
    state->_shared = true;
    sharedStates().emplace(program, state);
    return state;
}

GLProgramState* GLProgramState::create(GLProgram* program) { return createAutoreleased<GLProgramState>(program); }

GLProgramState::GLProgramState() = default;

bool GLProgramState::init(GLProgram* program) {
    if (!program) return false;
    program->retain();
    _program = program;
    return true;
}

GLProgramState::~GLProgramState() {
    // Done before the program is released below, since that may free it and let a new program take
    // the same address.
    if (_shared) sharedStates().erase(_program);
    for (Uniform& u : _uniforms) {
        if (u.texture) u.texture->release();
    }
    if (_program) _program->release();
}

// The reference points into a vector and may dangle once another name is added, so callers use it
// at once. A name set again with another kind keeps its one entry and changes kind.
GLProgramState::Uniform& GLProgramState::_uniform(const std::string& name, Kind kind) {
    for (Uniform& u : _uniforms) {
        if (u.name == name) {
            u.kind = kind;
            return u;
        }
    }
    Uniform& u = _uniforms.emplace_back();
    u.name = name;
    u.kind = kind;
    return u;
}

void GLProgramState::setUniformFloat(const std::string& name, float value) {
    _uniform(name, Kind::FLOAT).value = Vec4(value, 0, 0, 0);
}

void GLProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    _uniform(name, Kind::VEC2).value = Vec4(value, 0, 0);
}

void GLProgramState::setUniformVec3(const std::string& name, const Vec3& value) {
    _uniform(name, Kind::VEC3).value = Vec4(value, 0);
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
    _uniform(name, Kind::VEC4).value = value;
}

void GLProgramState::setUniformInt(const std::string& name, int value) { _uniform(name, Kind::INT).intValue = value; }

void GLProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
    Uniform& u = _uniform(name, Kind::TEXTURE);
    // Retaining before releasing matters when the same texture is set again: if this state held
    // the last reference, the other order would free it.
    if (texture) texture->retain();
    if (u.texture) u.texture->release();
    u.texture = texture;
}

bool GLProgramState::getUniformVec4(const std::string& name, Vec4& value) const {
    for (const Uniform& u : _uniforms) {
        if (u.name == name) {
            value = u.value;
            return true;
        }
    }
    return false;
}

void GLProgramState::apply() {
    GL.UseProgram(_program->getProgram());
    // Counts only textures the program really has. With samplers A, B and C where B is missing, A
    // gets unit 1 and C gets unit 2.
    int unit = 1;
    for (Uniform& u : _uniforms) {
        // A new entry has generation 0 and so is looked up on its first apply. If the last rebuild
        // failed, the lookup gives -1 and the uniform is skipped.
        if (u.generation != _program->getGeneration()) {
            u.location = _program->getUniformLocation(u.name);
            u.generation = _program->getGeneration();
        }
        if (u.location < 0) continue;
        switch (u.kind) {
        case Kind::FLOAT: GL.Uniform1f(u.location, u.value.x); break;
        case Kind::VEC2: GL.Uniform2f(u.location, u.value.x, u.value.y); break;
        case Kind::VEC3: GL.Uniform3f(u.location, u.value.x, u.value.y, u.value.z); break;
        case Kind::VEC4: GL.Uniform4f(u.location, u.value.x, u.value.y, u.value.z, u.value.w); break;
        case Kind::INT: GL.Uniform1i(u.location, u.intValue); break;
        case Kind::TEXTURE:
            GL.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            GL.BindTexture(GL_TEXTURE_2D, u.texture ? u.texture->getName() : 0);
            GL.Uniform1i(u.location, unit);
            ++unit;
            break;
        }
    }
    // Leaves unit 0 active, so that later texture binds do not land on the last unit used here.
    if (unit > 1) GL.ActiveTexture(GL_TEXTURE0);
}

} // namespace eng
