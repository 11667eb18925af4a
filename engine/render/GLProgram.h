#pragma once
// A linked GLSL ES 1.00 shader program.
//
// Programs are built from the standard vertex shader (STANDARD_VERTEX_SHADER)
// and a fragment source. The standard vertex shader takes world-space
// positions `a_position` (the renderer transforms vertices on the CPU, so there
// is no per-node model-view matrix), colours `a_color` and texture coordinates
// `a_texCoord`, multiplies the position by the current camera's
// `u_viewProjection` and passes `v_texCoord` and `v_color` (vertex colour ×
// node colour and opacity) to the fragment shader, whose sampler is
// `u_texture` (texture unit 0). Fragment sources declare their own precision
// (`precision mediump float;`).
//
// Failure: compile and link errors are reported once on stderr with the GL
// log; `create` returns null then. Every live program rebuilds itself in place
// from its kept sources when the renderer is recreated (`reloadAll`), so
// pointers to it stay valid. Reference counted; main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"

namespace eng {

class GLProgram : public Ref {
public:
    static const char* const STANDARD_VERTEX_SHADER;
    // Texture × vertex colour: what sprites and layers draw with.
    static const char* const DEFAULT_FRAGMENT_SHADER;

    // Vertex attribute locations, fixed for every program.
    static constexpr unsigned ATTRIB_POSITION = 0;
    static constexpr unsigned ATTRIB_COLOR = 1;
    static constexpr unsigned ATTRIB_TEX_COORD = 2;

    // Compiles and links; null (with the log on stderr) on failure.
    static GLProgram* createWithByteArrays(const std::string& vertexSource, const std::string& fragmentSource);
    // The standard vertex shader with this fragment source.
    static GLProgram* createWithFragmentSource(const std::string& fragmentSource);

    GLProgram();

    // The steps of a build, public so that a rebuild can be driven from outside:
    // initWithByteArrays compiles (keeping the sources), link links, and
    // updateUniforms looks up the built-in uniforms. Each returns false (after
    // reporting the GL log) on failure.
    bool initWithByteArrays(const std::string& vertexSource, const std::string& fragmentSource);
    bool link();
    void updateUniforms();
    // Drops the GL program (after a context loss its name is stale anyway).
    void reset();
    // reset, initWithByteArrays with the kept sources, link, updateUniforms.
    bool rebuild();
    // Rebuilds every live program. With contextLost the old GL names belong
    // to a dead context and are forgotten instead of deleted.
    static void reloadAll(bool contextLost = false);

    bool isLinked() const { return _linked; }
    unsigned getProgram() const { return _program; }
    // Changes on every rebuild; cached uniform locations compare against it.
    std::uint32_t getGeneration() const { return _generation; }
    // -1 when the program has no such active uniform.
    int getUniformLocation(const std::string& name);
    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

    // Renderer bookkeeping: the camera matrix version last uploaded.
    int getViewProjectionLocation() const { return _viewProjectionLocation; }
    std::uint64_t appliedViewProjectionVersion = 0;

protected:
    ~GLProgram() override;

private:
    unsigned _compile(unsigned type, const std::string& source);

    unsigned _program = 0;
    unsigned _vertexShader = 0;
    unsigned _fragmentShader = 0;
    bool _linked = false;
    std::uint32_t _generation = 0;
    int _viewProjectionLocation = -1;
    std::string _vertexSource;
    std::string _fragmentSource;
    std::unordered_map<std::string, int> _locations;
};

} // namespace eng
