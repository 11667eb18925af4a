package com.velmora.game;

/**
 * What the native game calls on the object the shell passes to
 * {@link NativeGame#create}: the platform bridge's outgoing messages and the
 * audio support's three methods. Called on the render thread, during a frame;
 * an implementation must return quickly and hand longer work to its own
 * threads.
 */
public interface GameShell {
    /** An outgoing message: a function name and a JSON object text, or "". */
    void callToPlatform(String function, String parameter);

    /** An effect's volume, 0 to 1. */
    void setEffectVolume(int effectId, float volume);

    void seekEffectTo(int effectId, float seconds);

    void seekBackgroundMusicTo(float seconds);
}
