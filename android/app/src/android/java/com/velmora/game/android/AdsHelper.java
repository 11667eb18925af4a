package com.velmora.game.android;

import android.app.Activity;

import com.velmora.game.GameMessages;

/**
 * Banner and rewarded video ads. The ad network's SDK is wired in here; until
 * an app build adds one, the banner reports its width and that nothing
 * loaded, and every video ad is "unavailable", which the game handles.
 */
final class AdsHelper {
    private final Activity activity;
    private final GameMessages game;

    AdsHelper(Activity activity, GameMessages game) {
        this.activity = activity;
        this.game = game;
    }

    void init() {
        // A standard banner: 320 density-independent pixels.
        float density = activity.getResources().getDisplayMetrics().density;
        game.initedAds(Math.round(320 * density));
        game.adsLoaded(false);
    }

    void setBannerVisible(boolean visible) {
        // The SDK's banner view is shown or hidden on the UI thread.
    }

    void playVideo(boolean sound) {
        game.videoAdState("unavailable");
    }
}
