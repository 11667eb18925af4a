#include "engine/render/GL.h"

#include "engine/base/Log.h"

namespace eng {

const GLApi GL = {
#define ENG_GL_FUNCTION(ret, name, params) &::gl##name,
#include "engine/render/GLFunctions.h"
#undef ENG_GL_FUNCTION
};

void checkGLErrors(const char* file, int line) {
    // A lost context reports its error forever; stop after a few.
    for (int i = 0; i < 8; ++i) {
        const GLenum error = GL.GetError();
        if (error == GL_NO_ERROR) return;
        log("GL error 0x%04x at %s:%d", error, file, line);
    }
}

} // namespace eng
