package com.velmora.game;

/**
 * The native game (libvelmora.so). Threads, as the library expects them: the
 * render thread (the surface view's GL thread) calls {@link #surfaceCreated},
 * {@link #surfaceChanged} and {@link #drawFrame} with its GL context current;
 * the game launches at the first {@link #surfaceChanged}. Touches, the back
 * key, {@link #callToGame}, {@link #pause} and {@link #resume} may come from
 * any thread: they are applied at the start of the next frame (pause and
 * resume on the render thread apply at once). Wrong use is logged by the
 * library and ignored.
 */
public final class NativeGame {
    private NativeGame() {}

    /** Loads the library; its load binds the methods below. */
    public static void load() {
        System.loadLibrary("velmora");
    }

    /**
     * Keeps the shell object (see {@link GameShell}) and the folders; false
     * when a game was created already and not destroyed. The hosts may be
     * empty.
     */
    public static native boolean create(Object shell, String assetsDir, String dataDir, String bannerServerUrl,
            String webSiteUrl);

    /** Takes the game down; call it on the render thread, context current. */
    public static native void destroy();

    public static native void surfaceCreated();

    /** Size in pixels, dots per inch of the screen. */
    public static native void surfaceChanged(int width, int height, int dpi);

    /** One frame of the given seconds. */
    public static native void drawFrame(float seconds);

    /**
     * Whether the game ended itself in a frame (the back key on the main
     * menu): the shell closes the app, whose end destroys the game.
     */
    public static native boolean hasEnded();

    /** Surface pixels, origin at the top left; a pointer keeps its id from down to up. */
    public static native void touchDown(int pointerId, float x, float y);

    public static native void touchMove(int pointerId, float x, float y);

    public static native void touchUp(int pointerId, float x, float y);

    /** The back key, pressed and released. */
    public static native void backKey();

    /** The app goes to the background. */
    public static native void pause();

    /** The app comes back to the foreground. */
    public static native void resume();

    /** The platform bridge's native entry: a message to the game. */
    public static native void callToGame(String function, String parameter);

    /** The language code ("de", "en_GB"); it applies when the game launches. */
    public static native void setLanguage(String code);

    /** The audio support's calls handed back to the native audio service (render thread, during a frame). */
    public static native void setEffectVolume(int effectId, float volume);

    public static native void seekEffectTo(int effectId, float seconds);

    public static native void seekBackgroundMusicTo(float seconds);

    /** The native entry as a channel. */
    public static final GameChannel CHANNEL = NativeGame::callToGame;
}
