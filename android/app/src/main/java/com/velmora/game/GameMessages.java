package com.velmora.game;

/**
 * The messages the shell sends to the game, written as the game reads them:
 * each one a function name and a JSON object with exactly its members. Any
 * thread: the channel queues them for the game's next frame, in the order
 * sent.
 */
public final class GameMessages {
    private final GameChannel channel;

    public GameMessages(GameChannel channel) {
        this.channel = channel;
    }

    public void loginState(boolean loggedIn) {
        send("onReceivedGameServicesLoginState", new Json.Writer().put("loggedIn", loggedIn));
    }

    public void highscoreLoaded() {
        channel.callToGame("onReceivedGameServicesHighscoreLoadedResponse", "{}");
    }

    public void friendDistanceHighscore(String playerId, String playerName, String base64ImageData, int imageWidth,
            int imageHeight, int distance) {
        send("onReceivedGameServicesFriendDistanceHighscore",
                new Json.Writer().put("playerId", playerId).put("playerName", playerName)
                        .put("base64ImageData", base64ImageData).put("imageWidth", imageWidth)
                        .put("imageHeight", imageHeight).put("distance", distance));
    }

    public void scoreUploaded(String list, long serverScore) {
        send("onReceivedGameServicesScoreUploadResponse",
                new Json.Writer().put("list", list).put("serverScore", serverScore));
    }

    public void initedAds(int width) {
        send("onInitedAds", new Json.Writer().put("width", width));
    }

    public void adsLoaded(boolean loaded) {
        send("onReceivedAdsLoadedState", new Json.Writer().put("loaded", loaded));
    }

    /** "started", "completed", "ended" or "unavailable". */
    public void videoAdState(String state) {
        send("onReceivedVideoAdState", new Json.Writer().put("state", state));
    }

    /** Any message as it is, for what the table above does not cover. */
    public void raw(String function, String parameter) {
        channel.callToGame(function, parameter);
    }

    private void send(String function, Json.Writer parameter) {
        channel.callToGame(function, parameter.toString());
    }
}
