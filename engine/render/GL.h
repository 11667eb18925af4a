#pragma once
// The one place the engine includes OpenGL ES 2. Engine code calls GL through
// the table `eng::GL` (GL.DrawElements(...)), generated from GLFunctions.h, so
// every entry point we use is listed there. ENG_GL_CHECK() reports pending GL
// errors in debug builds and compiles to nothing in release builds.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace eng {

struct GLApi {
#define ENG_GL_FUNCTION(ret, name, params) ret(GL_APIENTRY* name) params;
#include "engine/render/GLFunctions.h"
#undef ENG_GL_FUNCTION
};

extern const GLApi GL;

// Logs every pending GL error with the place it was noticed.
void checkGLErrors(const char* file, int line);

} // namespace eng

#ifdef NDEBUG
#define ENG_GL_CHECK() ((void)0)
#else
#define ENG_GL_CHECK() ::eng::checkGLErrors(__FILE__, __LINE__)
#endif
