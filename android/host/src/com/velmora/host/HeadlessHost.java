package com.velmora.host;

import com.velmora.game.AudioSupport;
import com.velmora.game.GameMessages;
import com.velmora.game.NativeGame;
import com.velmora.game.PlatformBridge;

import java.util.ArrayList;
import java.util.List;

/**
 * A phone's Java shell without a phone: the real Java half of the bridge
 * over {@link SimulatedServices}, an offscreen surface instead of the
 * surface view, and libvelmora.so. The thread that calls {@link #start} is
 * the render thread; it draws the frames ({@link #frames}) as a surface
 * view's GL thread does, while other threads may send touches and messages
 * as a phone's UI thread and SDK threads do.
 *
 * <p>What the game sends is recorded on its way through: every outgoing
 * message and every audio support call, in order.
 */
public final class HeadlessHost {
    private final List<String> sent = new ArrayList<>();
    private final List<String> audio = new ArrayList<>();
    public final SimulatedServices services;
    private final PlatformBridge bridge;
    private long surface;
    private int height;

    /** Loads the game's library and the offscreen surface's (absolute paths). */
    public HeadlessHost(String gameLibrary, String surfaceLibrary) {
        System.load(gameLibrary);
        System.load(surfaceLibrary);
        services = new SimulatedServices(new GameMessages(NativeGame.CHANNEL));
        AudioSupport recordedAudio = new AudioSupport() {
            @Override
            public void setEffectVolume(int effectId, float volume) {
                record(audio, "setEffectVolume " + effectId + " " + volume);
                AudioSupport.NATIVE.setEffectVolume(effectId, volume);
            }

            @Override
            public void seekEffectTo(int effectId, float seconds) {
                record(audio, "seekEffectTo " + effectId + " " + seconds);
                AudioSupport.NATIVE.seekEffectTo(effectId, seconds);
            }

            @Override
            public void seekBackgroundMusicTo(float seconds) {
                record(audio, "seekBackgroundMusicTo " + seconds);
                AudioSupport.NATIVE.seekBackgroundMusicTo(seconds);
            }
        };
        bridge = new PlatformBridge(services, recordedAudio) {
            @Override
            public void callToPlatform(String function, String parameter) {
                record(sent, function + "|" + parameter);
                super.callToPlatform(function, parameter);
            }
        };
    }

    /**
     * Creates the game, then its surface on this thread, as a phone does:
     * create, surface created, surface changed (which launches the game).
     * False when the game or the surface cannot be made.
     */
    public boolean start(String assetsDir, String dataDir, int width, int height, int dpi) {
        if (!NativeGame.create(bridge, assetsDir, dataDir, "", "")) return false;
        surface = OffscreenSurface.create(width, height);
        if (surface == 0) {
            NativeGame.destroy();
            return false;
        }
        this.height = height;
        NativeGame.surfaceCreated();
        NativeGame.surfaceChanged(width, height, dpi);
        return true;
    }

    /** Draws frames of the given seconds each, presenting each one. */
    public void frames(int count, float seconds) {
        for (int i = 0; i < count; ++i) {
            NativeGame.drawFrame(seconds);
            OffscreenSurface.swap(surface);
        }
    }

    /** Destroys the game with its surface still current, then the surface. */
    public void stop() {
        NativeGame.destroy();
        if (surface != 0) OffscreenSurface.destroy(surface);
        surface = 0;
    }

    /** Lets the services answer what they were asked so far. */
    public void waitUntilIdle() {
        services.waitUntilIdle();
    }

    /** Outgoing messages since the last call, each "function|parameter". */
    public String[] takeSent() {
        return take(sent);
    }

    /** Audio support calls since the last call, e.g. "seekEffectTo 3 1.5". */
    public String[] takeAudio() {
        return take(audio);
    }

    /** The bottom-left-origin-free pixel (x, y from the top left) of the last frame, 0xRRGGBBAA. */
    public int readPixel(int x, int y) {
        return OffscreenSurface.readPixel(surface, x, y);
    }

    /** Sends a message to the game from a thread that ends before this returns. */
    public static void sendFromThread(String function, String parameter) throws InterruptedException {
        Thread sender = new Thread(() -> NativeGame.callToGame(function, parameter), "sender");
        sender.start();
        sender.join();
    }

    /** A touch from another thread, as a phone's UI thread sends it: phase 0 down, 1 move, 2 up. */
    public static void touchFromThread(int phase, int pointerId, float x, float y) throws InterruptedException {
        Thread ui = new Thread(() -> {
            if (phase == 0) NativeGame.touchDown(pointerId, x, y);
            else if (phase == 1) NativeGame.touchMove(pointerId, x, y);
            else NativeGame.touchUp(pointerId, x, y);
        }, "ui");
        ui.start();
        ui.join();
    }

    private static void record(List<String> list, String line) {
        synchronized (list) {
            list.add(line);
        }
    }

    private static String[] take(List<String> list) {
        synchronized (list) {
            String[] lines = list.toArray(new String[0]);
            list.clear();
            return lines;
        }
    }

    /**
     * Plays the game headless for a number of frames on a render thread of
     * its own, with a finger held down from another thread half the time:
     * HeadlessHost GAME_LIBRARY SURFACE_LIBRARY ASSETS DATA FRAMES.
     */
    public static void main(String[] args) throws Exception {
        if (args.length != 5) {
            System.err.println("usage: HeadlessHost GAME_LIBRARY SURFACE_LIBRARY ASSETS DATA FRAMES");
            System.exit(2);
        }
        HeadlessHost host = new HeadlessHost(args[0], args[1]);
        int frames = Integer.parseInt(args[4]);
        boolean[] started = {false};
        Thread render = new Thread(() -> {
            started[0] = host.start(args[2], args[3], 640, 360, 160);
            if (!started[0]) return;
            for (int i = 0; i < frames; ++i) {
                if (i == frames / 2) NativeGame.touchDown(0, 160, 180);
                host.frames(1, 1 / 60f);
            }
            NativeGame.touchUp(0, 160, 180);
            host.frames(1, 1 / 60f);
            host.stop();
        }, "render");
        render.start();
        render.join();
        host.services.shutdown();
        if (!started[0]) {
            System.err.println("velmora: host: the game did not start");
            System.exit(1);
        }
        System.out.println("frames " + frames + ", messages " + host.takeSent().length);
    }
}
