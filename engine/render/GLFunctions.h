// Every OpenGL ES 2 entry point the engine calls, one line each:
// ENG_GL_FUNCTION(return type, name without the "gl" prefix, parameter list).
// GL.h turns the list into the table `eng::GL`; code outside this list cannot
// call GL through the engine, which keeps the set we depend on visible in one
// place. No include guard: the file is included once per expansion.

ENG_GL_FUNCTION(void, ActiveTexture, (GLenum texture))
ENG_GL_FUNCTION(void, AttachShader, (GLuint program, GLuint shader))
ENG_GL_FUNCTION(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name))
ENG_GL_FUNCTION(void, BindBuffer, (GLenum target, GLuint buffer))
ENG_GL_FUNCTION(void, BindFramebuffer, (GLenum target, GLuint framebuffer))
ENG_GL_FUNCTION(void, BindTexture, (GLenum target, GLuint texture))
ENG_GL_FUNCTION(void, BlendFuncSeparate, (GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha))
ENG_GL_FUNCTION(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))
ENG_GL_FUNCTION(GLenum, CheckFramebufferStatus, (GLenum target))
ENG_GL_FUNCTION(void, Clear, (GLbitfield mask))
ENG_GL_FUNCTION(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))
ENG_GL_FUNCTION(void, CompileShader, (GLuint shader))
ENG_GL_FUNCTION(void, CopyTexSubImage2D,
                (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                 GLsizei height))
ENG_GL_FUNCTION(GLuint, CreateProgram, (void))
ENG_GL_FUNCTION(GLuint, CreateShader, (GLenum type))
ENG_GL_FUNCTION(void, DeleteBuffers, (GLsizei n, const GLuint* buffers))
ENG_GL_FUNCTION(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers))
ENG_GL_FUNCTION(void, DeleteProgram, (GLuint program))
ENG_GL_FUNCTION(void, DeleteShader, (GLuint shader))
ENG_GL_FUNCTION(void, DeleteTextures, (GLsizei n, const GLuint* textures))
ENG_GL_FUNCTION(void, Disable, (GLenum cap))
ENG_GL_FUNCTION(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))
ENG_GL_FUNCTION(void, Enable, (GLenum cap))
ENG_GL_FUNCTION(void, EnableVertexAttribArray, (GLuint index))
ENG_GL_FUNCTION(void, Finish, (void))
ENG_GL_FUNCTION(void, FramebufferTexture2D,
                (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))
ENG_GL_FUNCTION(void, GenBuffers, (GLsizei n, GLuint* buffers))
ENG_GL_FUNCTION(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers))
ENG_GL_FUNCTION(void, GenTextures, (GLsizei n, GLuint* textures))
ENG_GL_FUNCTION(GLenum, GetError, (void))
ENG_GL_FUNCTION(void, GetIntegerv, (GLenum pname, GLint* data))
ENG_GL_FUNCTION(void, GetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog))
ENG_GL_FUNCTION(void, GetProgramiv, (GLuint program, GLenum pname, GLint* params))
ENG_GL_FUNCTION(void, GetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog))
ENG_GL_FUNCTION(void, GetShaderiv, (GLuint shader, GLenum pname, GLint* params))
ENG_GL_FUNCTION(const GLubyte*, GetString, (GLenum name))
ENG_GL_FUNCTION(GLint, GetUniformLocation, (GLuint program, const GLchar* name))
ENG_GL_FUNCTION(void, LinkProgram, (GLuint program))
ENG_GL_FUNCTION(void, PixelStorei, (GLenum pname, GLint param))
ENG_GL_FUNCTION(void, ReadPixels,
                (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels))
ENG_GL_FUNCTION(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))
ENG_GL_FUNCTION(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))
ENG_GL_FUNCTION(void, TexImage2D,
                (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                 GLenum format, GLenum type, const void* pixels))
ENG_GL_FUNCTION(void, TexParameteri, (GLenum target, GLenum pname, GLint param))
ENG_GL_FUNCTION(void, TexSubImage2D,
                (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                 GLenum type, const void* pixels))
ENG_GL_FUNCTION(void, Uniform1f, (GLint location, GLfloat v0))
ENG_GL_FUNCTION(void, Uniform1i, (GLint location, GLint v0))
ENG_GL_FUNCTION(void, Uniform2f, (GLint location, GLfloat v0, GLfloat v1))
ENG_GL_FUNCTION(void, Uniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2))
ENG_GL_FUNCTION(void, Uniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))
ENG_GL_FUNCTION(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))
ENG_GL_FUNCTION(void, UseProgram, (GLuint program))
ENG_GL_FUNCTION(void, VertexAttribPointer,
                (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer))
ENG_GL_FUNCTION(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))
