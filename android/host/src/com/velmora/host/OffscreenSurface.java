package com.velmora.host;

/**
 * An offscreen GL surface (an EGL pbuffer with an OpenGL ES 2 context) in
 * place of a phone's surface view; made current on the thread that creates
 * it, which is then the render thread. From libvelmora_testhost.so.
 */
final class OffscreenSurface {
    private OffscreenSurface() {}

    /** 0 when EGL cannot make one. */
    static native long create(int width, int height);

    static native void swap(long surface);

    /** The pixel at (x, y) from the top left, as 0xRRGGBBAA. */
    static native int readPixel(long surface, int x, int y);

    static native void destroy(long surface);
}
