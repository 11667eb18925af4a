package com.velmora.game.android;

import android.app.Activity;
import android.os.Bundle;

import com.velmora.game.AudioSupport;
import com.velmora.game.GameMessages;
import com.velmora.game.NativeGame;
import com.velmora.game.PlatformBridge;

import java.io.File;
import java.util.Locale;

/**
 * The phone's shell: one activity holding the game's surface view. Every
 * call into the game that touches the engine goes to the surface view's GL
 * thread (queueEvent); touches and bridge messages may come from any thread.
 */
public final class VelmoraActivity extends Activity {
    // The maker's banner server (the ads popup's banners) and web site (the
    // ads popup's apps page, the settings' legal pages), as the desktop's.
    private static final String BANNER_SERVER_URL = "https://ads.velmora.example";
    private static final String WEB_SITE_URL = "https://velmora.example";

    private GameSurfaceView view;
    private AndroidServices services;

    @Override
    protected void onCreate(Bundle saved) {
        super.onCreate(saved);
        NativeGame.load();
        File assets = AssetUnpacker.unpack(this);
        services = new AndroidServices(this, new GameMessages(NativeGame.CHANNEL));
        PlatformBridge bridge = new PlatformBridge(services, AudioSupport.NATIVE);
        NativeGame.setLanguage(Locale.getDefault().toString());
        NativeGame.create(bridge, assets.getAbsolutePath(), getFilesDir().getAbsolutePath() + "/", BANNER_SERVER_URL,
                WEB_SITE_URL);
        view = new GameSurfaceView(this);
        setContentView(view);
        services.attachBusyIndicator(this);
    }

    @Override
    protected void onPause() {
        // Queued before the GL thread stops, so the game pauses in time.
        view.queueEvent(NativeGame::pause);
        view.onPause();
        super.onPause();
    }

    @Override
    protected void onResume() {
        super.onResume();
        view.onResume();
        view.queueEvent(NativeGame::resume);
    }

    @Override
    public void onBackPressed() {
        NativeGame.backKey();
    }

    @Override
    protected void onDestroy() {
        // The GL thread is gone by now; the library deletes what it can.
        NativeGame.destroy();
        super.onDestroy();
    }
}
