#pragma once
// A shader program built from a fragment-shader file and the engine's standard
// vertex shader, rebuilt in place when the renderer is recreated.
//
// Callers attach getGLProgramState() to their nodes and set its uniforms; the
// program state object survives a rebuild, so those nodes need no change.
// A fragment file that cannot be read or compiled leaves the effect without a
// program state and `create` returns null (the compile log is reported once on
// stderr). Main thread only.

#include <string>

#include "engine/base/Ref.h"

namespace eng {
class EventListenerCustom;
class GLProgramState;
} // namespace eng

namespace kel {

class ShaderEffect : public eng::Ref {
public:
    // The fragment shader's file name (read through the file utility, so it
    // may be stored encrypted) → autoreleased effect, or null.
    static ShaderEffect* create(const std::string& fragmentFile);

    // Registers for the renderer-recreated event (fixed priority −1).
    ShaderEffect();
    bool init(const std::string& fragmentFile);

    eng::GLProgramState* getGLProgramState() const { return _glProgramState; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

protected:
    ~ShaderEffect() override;

private:
    void _onRendererRecreated();

    eng::GLProgramState* _glProgramState = nullptr; // retained, null if creation failed
    std::string _fragmentSource;
    eng::EventListenerCustom* _listener = nullptr;
};

} // namespace kel
