package com.velmora.game;

import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;

/**
 * The Java half of the platform bridge: the object the shell hands to
 * {@link NativeGame#create}. It reads each outgoing message of the game and
 * routes it to the service method of its name; the audio support's calls go
 * to the {@link AudioSupport}. A message without a route, or whose parameter
 * lacks a member, is dropped with one line on the error stream per function
 * name. Render thread (the game calls it during its frames).
 */
public class PlatformBridge implements GameShell {
    private interface Route {
        /** False when the parameter lacks what the route needs. */
        boolean handle(Map<String, Object> parameter);
    }

    private final PlatformServices services;
    private final AudioSupport audio;
    private final Map<String, Route> routes = new HashMap<>();
    private final Set<String> reported = new HashSet<>();

    public PlatformBridge(PlatformServices services, AudioSupport audio) {
        this.services = services;
        this.audio = audio;
        routes.put("openAppInStore", p -> run(services::openAppInStore));
        routes.put("openUrl", p -> withString(p, "url", services::openUrl));
        routes.put("showMessage", p -> withString(p, "message", services::showMessage));
        routes.put("setBusyAnimation", p -> has(p, "visible") && run(() -> services.setBusy(Json.getBoolean(p, "visible"))));
        routes.put("initAds", p -> run(services::initAds));
        routes.put("setAdsVisible", p -> has(p, "visible") && run(() -> services.setAdsVisible(Json.getBoolean(p, "visible"))));
        routes.put("playVideoAd", p -> has(p, "sound") && run(() -> services.playVideoAd(Json.getBoolean(p, "sound"))));
        routes.put("loginToGameServices", p -> run(services::loginToGameServices));
        routes.put("requestGameServicesLoginState", p -> run(services::requestGameServicesLoginState));
        routes.put("requestGameServicesHighscores", p -> withString(p, "list", services::requestGameServicesHighscores));
        routes.put("requestGameServicesAchievements", p -> run(services::requestGameServicesAchievements));
        routes.put("requestGameServicesFriendsDistanceHighscores",
                p -> withString(p, "cachedImagesList", services::requestGameServicesFriendsDistanceHighscores));
        routes.put("uploadGameServicesScore", p -> {
            String list = Json.getString(p, "list");
            Long score = Json.getLong(p, "score");
            return list != null && score != null && run(() -> services.uploadGameServicesScore(list, score));
        });
        routes.put("uploadGameServicesAchievement", p -> withString(p, "type", services::uploadGameServicesAchievement));
    }

    @Override
    public void callToPlatform(String function, String parameter) {
        Route route = routes.get(function);
        if (route == null) {
            report(function, "no service takes it");
            return;
        }
        // An empty parameter is the protocol's "no members".
        Map<String, Object> members = parameter.isEmpty() ? new HashMap<>() : Json.parseObject(parameter);
        if (members == null || !route.handle(members)) report(function, "its parameter is not what it needs: " + parameter);
    }

    @Override
    public void setEffectVolume(int effectId, float volume) {
        audio.setEffectVolume(effectId, volume);
    }

    @Override
    public void seekEffectTo(int effectId, float seconds) {
        audio.seekEffectTo(effectId, seconds);
    }

    @Override
    public void seekBackgroundMusicTo(float seconds) {
        audio.seekBackgroundMusicTo(seconds);
    }

    private void report(String function, String problem) {
        if (reported.add(function)) System.err.println("velmora: bridge: " + function + ": " + problem + "; dropped");
    }

    private static boolean run(Runnable call) {
        call.run();
        return true;
    }

    private static boolean has(Map<String, Object> parameter, String name) {
        return parameter.containsKey(name);
    }

    private interface StringCall {
        void call(String value);
    }

    private static boolean withString(Map<String, Object> parameter, String name, StringCall call) {
        String value = Json.getString(parameter, name);
        if (value == null) return false;
        call.call(value);
        return true;
    }
}
