package com.velmora.game;

/** Where messages to the game go: the native entry, or a recorder in tests. Any thread. */
public interface GameChannel {
    void callToGame(String function, String parameter);
}
