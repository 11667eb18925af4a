package com.velmora.game.android;

import android.app.Activity;

import com.velmora.game.GameMessages;

/**
 * The game-services account: sign-in, leaderboards ("scores", "distance"),
 * achievements and friends' best distances. The platform's game-services
 * SDK is wired in here; without one the player is never signed in, which
 * the game handles (nothing is uploaded, the leaderboards answer at once).
 */
final class GameServicesHelper {
    private final GameMessages game;
    private boolean signedIn;

    GameServicesHelper(Activity activity, GameMessages game) {
        this.game = game;
    }

    void login() {
        game.loginState(signedIn);
    }

    void reportLoginState() {
        game.loginState(signedIn);
    }

    void showLeaderboard(String list) {
        game.highscoreLoaded();
    }

    void showAchievements() {}

    void loadFriends(String cachedImagesList) {}

    void submitScore(String list, long score) {
        if (signedIn) game.scoreUploaded(list, score);
    }

    void unlock(String type) {}
}
