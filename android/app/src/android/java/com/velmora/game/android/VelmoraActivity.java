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
        NativeGame.create(bridge, assets.getAbsolutePath(), getFilesDir().getAbsolutePath() + "/", "", "");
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
