/*
 * Compiles a fragment source with the standard vertex shader and holds the resulting program
 * state. The source text is kept after loading, so that the renderer-recreated listener can
 * rebuild the same program object without reading the file again.
 */
#include "kel/ShaderEffect.h"

#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"

namespace kel {

ShaderEffect* ShaderEffect::create(const std::string& fragmentFile) {
    return eng::createAutoreleased<ShaderEffect>(fragmentFile);
}

ShaderEffect::ShaderEffect() {
    // The callback captures this without holding a reference, so the destructor has to remove the
    // listener.
    _listener = eng::EventListenerCustom::create(eng::EVENT_RENDERER_RECREATED,
                                                 [this](eng::EventCustom*) { _onRendererRecreated(); });
    eng::Application::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(_listener, -1);
}

ShaderEffect::~ShaderEffect() {
    if (_glProgramState) _glProgramState->release();
    // Checked first so that a late destruction, after the application has gone, does not call
    // getInstance.
    if (_listener && eng::Application::hasInstance()) {
        eng::Application::getInstance().getEventDispatcher().removeEventListener(_listener);
    }
}

bool ShaderEffect::init(const std::string& fragmentFile) {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    _fragmentSource = files->getStringFromFile(files->fullPathForFilename(fragmentFile));
    if (_fragmentSource.empty()) return false;
    eng::GLProgram* program =
        eng::GLProgram::createWithByteArrays(eng::GLProgram::STANDARD_VERTEX_SHADER, _fragmentSource);
    if (!program) return false;
    _glProgramState = eng::GLProgramState::getOrCreateWithGLProgram(program);
    // Balanced by the release in the destructor.
    if (_glProgramState) _glProgramState->retain();
    return _glProgramState != nullptr;
}

void ShaderEffect::_onRendererRecreated() {
    // The listener exists from construction on, so the event can arrive before init or after a
    // failed one.
    if (!_glProgramState) return;
    eng::GLProgram* program = _glProgramState->getGLProgram();
    program->reset();
    // Uniforms are refreshed only once compiling and linking have both succeeded.
    if (program->initWithByteArrays(eng::GLProgram::STANDARD_VERTEX_SHADER, _fragmentSource) && program->link()) {
        program->updateUniforms();
    }
}

} // namespace kel
