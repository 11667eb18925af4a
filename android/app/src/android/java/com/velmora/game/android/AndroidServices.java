package com.velmora.game.android;

import android.app.Activity;
import android.content.ActivityNotFoundException;
import android.content.Intent;
import android.net.Uri;
import android.view.Gravity;
import android.widget.FrameLayout;
import android.widget.ProgressBar;
import android.widget.Toast;

import com.velmora.game.GameMessages;
import com.velmora.game.PlatformServices;

/**
 * The phone's services behind the bridge. Called on the GL thread; each one
 * posts its work to the UI thread. Ads and the game-services account go to
 * their helpers, which wrap the SDKs the app is built with.
 */
final class AndroidServices implements PlatformServices {
    private final Activity activity;
    private final AdsHelper ads;
    private final GameServicesHelper gameServices;
    private ProgressBar busy;

    AndroidServices(Activity activity, GameMessages game) {
        this.activity = activity;
        ads = new AdsHelper(activity, game);
        gameServices = new GameServicesHelper(activity, game);
    }

    void attachBusyIndicator(Activity host) {
        busy = new ProgressBar(host);
        busy.setVisibility(ProgressBar.GONE);
        host.addContentView(busy, new FrameLayout.LayoutParams(FrameLayout.LayoutParams.WRAP_CONTENT,
                FrameLayout.LayoutParams.WRAP_CONTENT, Gravity.CENTER));
    }

    @Override
    public void openAppInStore() {
        view("market://details?id=" + activity.getPackageName());
    }

    @Override
    public void openUrl(String url) {
        String lower = url.toLowerCase();
        if (lower.startsWith("http://") || lower.startsWith("https://")) view(url);
    }

    @Override
    public void showMessage(String message) {
        activity.runOnUiThread(() -> Toast.makeText(activity, message, Toast.LENGTH_LONG).show());
    }

    @Override
    public void setBusy(boolean visible) {
        activity.runOnUiThread(() -> {
            if (busy != null) busy.setVisibility(visible ? ProgressBar.VISIBLE : ProgressBar.GONE);
        });
    }

    @Override
    public void initAds() {
        ads.init();
    }

    @Override
    public void setAdsVisible(boolean visible) {
        ads.setBannerVisible(visible);
    }

    @Override
    public void playVideoAd(boolean sound) {
        ads.playVideo(sound);
    }

    @Override
    public void loginToGameServices() {
        gameServices.login();
    }

    @Override
    public void requestGameServicesLoginState() {
        gameServices.reportLoginState();
    }

    @Override
    public void requestGameServicesHighscores(String list) {
        gameServices.showLeaderboard(list);
    }

    @Override
    public void requestGameServicesAchievements() {
        gameServices.showAchievements();
    }

    @Override
    public void requestGameServicesFriendsDistanceHighscores(String cachedImagesList) {
        gameServices.loadFriends(cachedImagesList);
    }

    @Override
    public void uploadGameServicesScore(String list, long score) {
        gameServices.submitScore(list, score);
    }

    @Override
    public void uploadGameServicesAchievement(String type) {
        gameServices.unlock(type);
    }

    private void view(String address) {
        activity.runOnUiThread(() -> {
            try {
                activity.startActivity(new Intent(Intent.ACTION_VIEW, Uri.parse(address)));
            } catch (ActivityNotFoundException none) {
                android.util.Log.w("velmora", "nothing opens " + address);
            }
        });
    }
}
