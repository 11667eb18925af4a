#pragma once
// The game as the phone's Java shell drives it, apart from JNI itself: the
// application's life, its surface, its frames, the player's touches and
// keys, and the messages of the platform bridge.
//
// Threads, as a phone has them: the engine lives on the shell's render
// thread, the thread that calls surfaceCreated, surfaceChanged and
// drawFrame. The application is launched there, at the first
// surfaceChanged, once the surface's size is known. Touches, the back key,
// bridge messages, pause and resume may come from any thread: they are
// queued and applied at the start of the next frame, in the order they came
// (pause and resume called on the render thread apply at once, so that a
// shell can pause the game just before its render thread stops). The strings
// of a message are copied when it arrives, so the thread that sent it may be
// gone by then.
//
// Wrong use (a frame before create, a touch after destroy, two creates, a
// surface before create) is reported with one line and otherwise ignored.
// Static members only.

#include <memory>
#include <string>

namespace jni {

class NativeGame {
public:
    // What the game asks of the Java shell; called on the render thread,
    // during a frame.
    class Shell {
    public:
        virtual ~Shell() = default;
        // An outgoing bridge message (function name, parameter).
        virtual void callToPlatform(const std::string& function, const std::string& parameter) = 0;
        // The audio support's three methods (an effect's volume 0..1; seconds).
        virtual void setEffectVolume(int effectId, float volume) = 0;
        virtual void seekEffectTo(int effectId, float seconds) = 0;
        virtual void seekBackgroundMusicTo(float seconds) = 0;
    };

    struct Config {
        std::string assetsDir;       // the compiled asset tree
        std::string dataDir;         // the writable directory
        std::string bannerServerUrl; // the maker's hosts (kel::Settings); empty: none
        std::string webSiteUrl;
    };

    enum class TouchPhase { DOWN, MOVE, UP };

    NativeGame() = delete;

    // Any thread. Keeps the configuration and the shell; the application
    // starts on the render thread. False (and a log line) when the game was
    // created already and not destroyed.
    static bool create(const Config& config, std::unique_ptr<Shell> shell);
    // Takes the application down (on the calling thread, which should be the
    // render thread with the context current: GL objects are deleted) and
    // forgets the shell. Calls made after it are reported and dropped.
    static void destroy();
    static bool isCreated();
    // Whether the application runs (it launched, and was not destroyed).
    static bool isLaunched();

    // Render thread. A new GL context: the first one, or one made after the
    // last was lost (every GL object is rebuilt).
    static void surfaceCreated();
    // Render thread. The surface's size in pixels and the screen's dots per
    // inch; the first call launches the application.
    static void surfaceChanged(int width, int height, int dpi);
    // Render thread: applies what was queued, then runs one frame of
    // `seconds`.
    static void drawFrame(float seconds);
    // Any thread: whether the game ended itself in a frame (the back key on
    // the main menu ends it). Its frames then draw nothing more; the shell
    // closes the app, which destroys the game. False again after destroy.
    static bool hasEnded();

    // Any thread. Surface pixels with the origin at the top left; the pointer
    // id is the shell's (one finger keeps its id from down to up).
    static void touch(TouchPhase phase, int pointerId, float x, float y);
    // Any thread: the back key pressed and released.
    static void backKey();
    // Any thread: the app went to the background or came back.
    static void pause();
    static void resume();
    // Any thread: the native entry of the platform bridge.
    static void callToGame(const std::string& function, const std::string& parameter);
    // Any thread: the language code ("de", "en_GB"); it applies when the
    // application launches (the texts are loaded once).
    static void setLanguage(const std::string& code);

    // Render thread, during a frame: the shell's audio support hands these on
    // to the engine's audio service.
    static void applyEffectVolume(int effectId, float volume);
    static void applyEffectSeek(int effectId, float seconds);
    static void applyBackgroundMusicSeek(float seconds);
};

} // namespace jni
