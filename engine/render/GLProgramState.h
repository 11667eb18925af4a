#pragma once
// A program together with uniform values set by name, applied whenever the
// renderer draws with it. Nodes that draw take a program state; all nodes
// sharing one state batch together and see the same uniform values (the values
// current when the batch is drawn, i.e. at the end of the frame or of the
// render-texture pass).
//
// The state retains its program and its texture uniforms. It stays valid when
// the program rebuilds itself (uniform locations are looked up again).
// Setting a uniform the program does not have is harmless: it is ignored when
// applied. Reference counted; main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class GLProgram;
class Texture2D;

class GLProgramState : public Ref {
public:
    // The shared state of a program (one per program; not retained by the
    // lookup, so it lives as long as somebody holds it). Null for null.
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
    // A state of its own, for nodes that need different values.
    static GLProgramState* create(GLProgram* program);
    bool init(GLProgram* program);

    GLProgram* getGLProgram() const { return _program; }

    void setUniformFloat(const std::string& name, float value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformInt(const std::string& name, int value);
    // Binds the texture to a unit of its own (1, 2, …; unit 0 is the node's
    // texture) and points the sampler at it.
    void setUniformTexture(const std::string& name, Texture2D* texture);

    // The value last set, for inspection (false when never set).
    bool getUniformVec4(const std::string& name, Vec4& value) const;

    // Uses the program and uploads the uniform values. Called by the renderer.
    void apply();

    GLProgramState();

protected:
    ~GLProgramState() override;

private:
    enum class Kind { FLOAT, VEC2, VEC3, VEC4, INT, TEXTURE };
    struct Uniform {
        std::string name;
        Kind kind = Kind::FLOAT;
        Vec4 value{0, 0, 0, 0};
        int intValue = 0;
        Texture2D* texture = nullptr; // retained
        int location = -1;
        std::uint32_t generation = 0;
    };
    Uniform& _uniform(const std::string& name, Kind kind);

    GLProgram* _program = nullptr; // retained
    std::vector<Uniform> _uniforms;
    bool _shared = false;
};

} // namespace eng
