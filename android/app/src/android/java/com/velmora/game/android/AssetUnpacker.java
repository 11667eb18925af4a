package com.velmora.game.android;

import android.content.Context;
import android.content.res.AssetManager;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * The game reads its asset tree from files; the APK's assets are unpacked
 * into the app's own folder once per installed version.
 */
final class AssetUnpacker {
    private AssetUnpacker() {}

    static File unpack(Context context) {
        File target = new File(context.getFilesDir(), "assets");
        File stamp = new File(target, ".version");
        long version;
        try {
            version = context.getPackageManager().getPackageInfo(context.getPackageName(), 0).lastUpdateTime;
        } catch (Exception unknown) {
            version = 0;
        }
        if (stamp.exists() && stamp.lastModified() == version) return target;
        try {
            copy(context.getAssets(), "", target);
            new FileOutputStream(stamp).close();
            stamp.setLastModified(version);
        } catch (IOException failed) {
            android.util.Log.w("velmora", "cannot unpack the assets: " + failed);
        }
        return target;
    }

    private static void copy(AssetManager assets, String path, File target) throws IOException {
        String[] children = assets.list(path);
        if (children != null && children.length > 0) {
            target.mkdirs();
            for (String child : children) copy(assets, path.isEmpty() ? child : path + "/" + child, new File(target, child));
            return;
        }
        try (InputStream in = assets.open(path); OutputStream out = new FileOutputStream(target)) {
            byte[] buffer = new byte[65536];
            for (int n; (n = in.read(buffer)) > 0;) out.write(buffer, 0, n);
        }
    }
}
