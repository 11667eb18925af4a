// The desktop test host's GL surface: what a phone's surface view gives the
// game, made here with EGL directly as an offscreen pbuffer with an OpenGL ES
// 2 context (Mesa's surfaceless platform when there is no display). The Java
// host (com.velmora.host.OffscreenSurface) makes one on its render thread and
// keeps it current there while the game draws.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <jni.h>

#include <cstdio>
#include <memory>

namespace {

struct Surface {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    int width = 0, height = 0;
};

void report(const char* what) {
    std::fprintf(stderr, "velmora: test host: %s (EGL error 0x%x)\n", what, eglGetError());
}

EGLDisplay openDisplay() {
    // Without a window system, Mesa's surfaceless platform still renders
    // (llvmpipe) into pbuffers.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    return EGL_NO_DISPLAY;
}

void destroy(Surface* s) {
    if (s->display != EGL_NO_DISPLAY) {
        eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s->context != EGL_NO_CONTEXT) eglDestroyContext(s->display, s->context);
        if (s->surface != EGL_NO_SURFACE) eglDestroySurface(s->display, s->surface);
        eglReleaseThread();
    }
    delete s;
}

} // namespace

extern "C" {

// A pbuffer of the size with RGBA 8888, 24-bit depth and 8-bit stencil (what
// the game asks for), current on the calling thread; 0 when EGL cannot make
// one.
JNIEXPORT jlong JNICALL Java_com_velmora_host_OffscreenSurface_create(JNIEnv*, jclass, jint width, jint height) {
    auto* s = new Surface();
    s->width = width;
    s->height = height;
    s->display = openDisplay();
    if (s->display == EGL_NO_DISPLAY) {
        report("no EGL display");
        destroy(s);
        return 0;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(s->display, configAttributes, &config, 1, &found) || found == 0) {
        report("no pbuffer configuration with RGBA 8888, depth 24 and stencil 8");
        destroy(s);
        return 0;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    s->surface = eglCreatePbufferSurface(s->display, config, surfaceAttributes);
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    s->context = eglCreateContext(s->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (s->surface == EGL_NO_SURFACE || s->context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(s->display, s->surface, s->surface, s->context)) {
        report("cannot make an OpenGL ES 2 pbuffer context current");
        destroy(s);
        return 0;
    }
    return reinterpret_cast<jlong>(s);
}

// Presents the frame, as a surface view does after each draw.
JNIEXPORT void JNICALL Java_com_velmora_host_OffscreenSurface_swap(JNIEnv*, jclass, jlong handle) {
    if (auto* s = reinterpret_cast<Surface*>(handle)) eglSwapBuffers(s->display, s->surface);
}

// The pixel at (x, y), origin at the top left, as 0xRRGGBBAA.
JNIEXPORT jint JNICALL Java_com_velmora_host_OffscreenSurface_readPixel(JNIEnv*, jclass, jlong handle, jint x, jint y) {
    auto* s = reinterpret_cast<Surface*>(handle);
    if (!s) return 0;
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, s->height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<jint>((static_cast<unsigned>(rgba[0]) << 24) | (rgba[1] << 16) | (rgba[2] << 8) | rgba[3]);
}

JNIEXPORT void JNICALL Java_com_velmora_host_OffscreenSurface_destroy(JNIEnv*, jclass, jlong handle) {
    if (auto* s = reinterpret_cast<Surface*>(handle)) destroy(s);
}

} // extern "C"
