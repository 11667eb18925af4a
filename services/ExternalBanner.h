#pragma once
// What the platform shell has reported about its external banner: its width
// in screen pixels ("onInitedAds") and whether a banner is ready
// ("onReceivedAdsLoadedState"). The ads popup lays its own banner out beside
// it. Process lifetime; static members only; main thread only.

class ExternalBanner {
public:
    ExternalBanner() = delete;

    static void setWidth(int width) { _width = width; }
    // 0 until the shell has reported a width.
    static int getWidth() { return _width; }
    static void setLoaded(bool loaded) { _loaded = loaded; }
    static bool isLoaded() { return _loaded; }

private:
    static int _width;
    static bool _loaded;
};
