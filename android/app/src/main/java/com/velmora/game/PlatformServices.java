package com.velmora.game;

/**
 * The shell's services behind the platform bridge, one method per outgoing
 * message of the game. {@link PlatformBridge} calls them on the render
 * thread with the parameters already read; they answer through
 * {@link GameMessages}, from any thread, typically later. On a phone they
 * post their work to the UI thread or to the SDKs' own threads.
 */
public interface PlatformServices {
    /** "openAppInStore": this app's page in the store. */
    void openAppInStore();

    /** "openUrl": a link from the game, opened only when it is http or https. */
    void openUrl(String url);

    /** "showMessage": a short system message (a toast), already localised. */
    void showMessage(String message);

    /** "setBusyAnimation": the busy indicator. */
    void setBusy(boolean visible);

    /** "initAds": answers "onInitedAds", later "onReceivedAdsLoadedState". */
    void initAds();

    /** "setAdsVisible": the external banner. */
    void setAdsVisible(boolean visible);

    /** "playVideoAd": reports "onReceivedVideoAdState" started, completed, ended, or unavailable. */
    void playVideoAd(boolean sound);

    /** "loginToGameServices": answers "onReceivedGameServicesLoginState". */
    void loginToGameServices();

    /** "requestGameServicesLoginState": answers "onReceivedGameServicesLoginState". */
    void requestGameServicesLoginState();

    /** "requestGameServicesHighscores": the leaderboard (empty: all); answers "onReceivedGameServicesHighscoreLoadedResponse". */
    void requestGameServicesHighscores(String list);

    /** "requestGameServicesAchievements": the achievements screen. */
    void requestGameServicesAchievements();

    /** "requestGameServicesFriendsDistanceHighscores": one "onReceivedGameServicesFriendDistanceHighscore" per friend. */
    void requestGameServicesFriendsDistanceHighscores(String cachedImagesList);

    /** "uploadGameServicesScore": answers "onReceivedGameServicesScoreUploadResponse". */
    void uploadGameServicesScore(String list, long score);

    /** "uploadGameServicesAchievement": unlocks the achievement. */
    void uploadGameServicesAchievement(String type);
}
