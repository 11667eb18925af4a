package com.velmora.game.android;

import android.app.Activity;
import android.content.Context;
import android.opengl.GLSurfaceView;
import android.view.MotionEvent;

import com.velmora.game.NativeGame;

import javax.microedition.khronos.egl.EGLConfig;
import javax.microedition.khronos.opengles.GL10;

/** The game's GL surface: an OpenGL ES 2 context of RGBA 8888, depth 24, stencil 8. */
final class GameSurfaceView extends GLSurfaceView implements GLSurfaceView.Renderer {
    private final int dpi;
    private long lastFrame;
    private boolean finishing;

    GameSurfaceView(Context context) {
        super(context);
        dpi = context.getResources().getDisplayMetrics().densityDpi;
        setEGLContextClientVersion(2);
        setEGLConfigChooser(8, 8, 8, 8, 24, 8);
        setPreserveEGLContextOnPause(true);
        setRenderer(this);
    }

    @Override
    public void onSurfaceCreated(GL10 unused, EGLConfig config) {
        NativeGame.surfaceCreated();
        lastFrame = System.nanoTime();
    }

    @Override
    public void onSurfaceChanged(GL10 unused, int width, int height) {
        NativeGame.surfaceChanged(width, height, dpi);
    }

    @Override
    public void onDrawFrame(GL10 unused) {
        long now = System.nanoTime();
        float seconds = Math.min(0.25f, (now - lastFrame) / 1e9f);
        lastFrame = now;
        NativeGame.drawFrame(seconds);
        if (NativeGame.hasEnded() && !finishing) {
            // The player left from the main menu: the activity closes.
            finishing = true;
            post(() -> ((Activity) getContext()).finish());
        }
    }

    @Override
    public boolean onTouchEvent(MotionEvent event) {
        int action = event.getActionMasked();
        int index = event.getActionIndex();
        switch (action) {
        case MotionEvent.ACTION_DOWN:
        case MotionEvent.ACTION_POINTER_DOWN:
            NativeGame.touchDown(event.getPointerId(index), event.getX(index), event.getY(index));
            return true;
        case MotionEvent.ACTION_MOVE:
            for (int i = 0; i < event.getPointerCount(); ++i) {
                NativeGame.touchMove(event.getPointerId(i), event.getX(i), event.getY(i));
            }
            return true;
        case MotionEvent.ACTION_UP:
        case MotionEvent.ACTION_POINTER_UP:
            NativeGame.touchUp(event.getPointerId(index), event.getX(index), event.getY(index));
            return true;
        case MotionEvent.ACTION_CANCEL:
            // The system took the gesture: every finger of it is lifted.
            for (int i = 0; i < event.getPointerCount(); ++i) {
                NativeGame.touchUp(event.getPointerId(i), event.getX(i), event.getY(i));
            }
            return true;
        default: return super.onTouchEvent(event);
        }
    }
}
