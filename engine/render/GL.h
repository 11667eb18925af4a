#pragma once
// The one place the engine includes OpenGL ES 2.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
