package com.velmora.host;

import com.velmora.game.GameMessages;
import com.velmora.game.PlatformServices;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * The phone's services as the desktop shell simulates them, answered from a
 * thread of their own as a phone's SDKs answer: links only for http and
 * https, toasts and the busy indicator noted, a banner of a fixed width that
 * loads at once, video ads that complete, are skipped or are unavailable, and
 * a local game-services account that may refuse the sign-in. Everything the
 * services do is written to a journal, one line per thing, that tests read.
 */
public final class SimulatedServices implements PlatformServices {
    public enum VideoAds { COMPLETE, SKIP, UNAVAILABLE }

    /** A friend of the account: its best distance and picture (Base64 PNG, may be empty). */
    public static final class Friend {
        final String id, name, picture;
        final int width, height, distance;

        public Friend(String id, String name, String picture, int width, int height, int distance) {
            this.id = id;
            this.name = name;
            this.picture = picture;
            this.width = width;
            this.height = height;
            this.distance = distance;
        }
    }

    private final GameMessages game;
    private final ExecutorService thread = Executors.newSingleThreadExecutor(r -> new Thread(r, "services"));
    private final List<String> journal = new ArrayList<>();
    private final Map<String, Long> leaderboards = new HashMap<>();
    private final List<Friend> friends = new ArrayList<>();
    private volatile int bannerWidth = 320;
    private volatile VideoAds videoAds = VideoAds.COMPLETE;
    private volatile boolean refuseSignIn;
    private boolean signedIn; // on the services' thread

    public SimulatedServices(GameMessages game) {
        this.game = game;
    }

    public void setBannerWidth(int width) {
        bannerWidth = width;
    }

    public void setVideoAds(VideoAds choice) {
        videoAds = choice;
    }

    public void setRefuseSignIn(boolean refuse) {
        refuseSignIn = refuse;
    }

    public void addFriend(Friend friend) {
        thread.execute(() -> friends.add(friend));
    }

    /** Waits until everything asked so far is answered. */
    public void waitUntilIdle() {
        try {
            thread.submit(() -> {}).get();
        } catch (Exception interrupted) {
            throw new IllegalStateException(interrupted);
        }
    }

    /** The journal's lines since the last call. */
    public synchronized String[] takeJournal() {
        String[] lines = journal.toArray(new String[0]);
        journal.clear();
        return lines;
    }

    public void shutdown() {
        thread.shutdown();
        try {
            thread.awaitTermination(10, TimeUnit.SECONDS);
        } catch (InterruptedException ignored) {
            Thread.currentThread().interrupt();
        }
    }

    private synchronized void note(String line) {
        journal.add(line);
    }

    @Override
    public void openAppInStore() {
        thread.execute(() -> note("store"));
    }

    @Override
    public void openUrl(String url) {
        thread.execute(() -> {
            String lower = url.toLowerCase();
            note((lower.startsWith("http://") || lower.startsWith("https://") ? "open " : "refused ") + url);
        });
    }

    @Override
    public void showMessage(String message) {
        thread.execute(() -> note("toast " + message));
    }

    @Override
    public void setBusy(boolean visible) {
        thread.execute(() -> note("busy " + visible));
    }

    @Override
    public void initAds() {
        thread.execute(() -> {
            note("ads");
            game.initedAds(bannerWidth);
            game.adsLoaded(true);
        });
    }

    @Override
    public void setAdsVisible(boolean visible) {
        thread.execute(() -> note("banner " + visible));
    }

    @Override
    public void playVideoAd(boolean sound) {
        thread.execute(() -> {
            note("video sound=" + sound);
            switch (videoAds) {
            case COMPLETE:
                game.videoAdState("started");
                game.videoAdState("completed");
                game.videoAdState("ended");
                break;
            case SKIP:
                game.videoAdState("started");
                game.videoAdState("ended");
                break;
            case UNAVAILABLE: game.videoAdState("unavailable"); break;
            }
        });
    }

    @Override
    public void loginToGameServices() {
        thread.execute(() -> {
            signedIn = !refuseSignIn;
            note("login " + signedIn);
            game.loginState(signedIn);
        });
    }

    @Override
    public void requestGameServicesLoginState() {
        thread.execute(() -> game.loginState(signedIn));
    }

    @Override
    public void requestGameServicesHighscores(String list) {
        thread.execute(() -> {
            note("leaderboard " + list);
            game.highscoreLoaded();
        });
    }

    @Override
    public void requestGameServicesAchievements() {
        thread.execute(() -> note("achievements"));
    }

    @Override
    public void requestGameServicesFriendsDistanceHighscores(String cachedImagesList) {
        thread.execute(() -> {
            note("friends cached=" + cachedImagesList);
            List<String> cached = List.of(cachedImagesList.split(";"));
            for (Friend f : friends) {
                boolean known = cached.contains(f.id);
                game.friendDistanceHighscore(f.id, f.name, known ? "" : f.picture, known ? 0 : f.width,
                        known ? 0 : f.height, f.distance);
            }
        });
    }

    @Override
    public void uploadGameServicesScore(String list, long score) {
        thread.execute(() -> {
            if (!signedIn) return;
            long best = Math.max(score, leaderboards.getOrDefault(list, 0L));
            leaderboards.put(list, best);
            note("score " + list + " " + score);
            game.scoreUploaded(list, best);
        });
    }

    @Override
    public void uploadGameServicesAchievement(String type) {
        thread.execute(() -> {
            if (signedIn) note("achievement " + type);
        });
    }
}
