#pragma once
// The JNI tests' side of the JVM: one JVM per test process, started with
// the compiled Java sources (the bridge's Java half and the headless host)
// on its class path, and a handle on the Java headless host
// (com.velmora.host.HeadlessHost), which loads libvelmora.so and the
// offscreen surface's library into it. The test's thread is the render
// thread: it starts the host and draws its frames; other threads are Java
// threads the host starts.

#include <jni.h>

#include <string>
#include <vector>

namespace jni_test {

// The JVM of this process (started at the first call) and the calling
// thread's environment (the thread is attached as needed).
JavaVM* javaVm();
JNIEnv* env();

// A pending Java exception fails the test with its description.
void expectNoException(const char* what);

class JavaHost {
public:
    // Loads both libraries through a new host (libvelmora.so's load binds
    // the native methods of com.velmora.game.NativeGame).
    JavaHost();
    ~JavaHost();
    JavaHost(const JavaHost&) = delete;
    JavaHost& operator=(const JavaHost&) = delete;

    // create, surface created and changed on this thread; false when the
    // game or the surface could not be made.
    bool start(const std::string& assetsDir, const std::string& dataDir, int width, int height, int dpi = 160);
    void frames(int count, float seconds = 1 / 60.0f);
    void stop();
    void waitUntilIdle();

    // Since the last call: outgoing messages ("function|parameter"), audio
    // support calls, the simulated services' journal.
    std::vector<std::string> takeSent();
    std::vector<std::string> takeAudio();
    std::vector<std::string> takeJournal();

    // The simulated services' choices (SimulatedServices).
    void setVideoAds(const char* choice); // "COMPLETE", "SKIP", "UNAVAILABLE"
    void setRefuseSignIn(bool refuse);
    void setBannerWidth(int width);

    // A message from a Java thread that has ended when this returns.
    void sendFromThread(const std::string& function, const std::string& parameter);
    // A touch from a Java thread (phase 0 down, 1 move, 2 up), surface pixels.
    void touchFromThread(int phase, int pointerId, float x, float y);

private:
    std::vector<std::string> _strings(const char* method);
    void _callVoid(const char* method, const char* signature, ...);

    jclass _type = nullptr;
    jobject _host = nullptr;
    jobject _services = nullptr;
};

// Calls of com.velmora.game.NativeGame's static methods from this thread,
// as a shell would make them (strings may be null: NULL_STRING).
class NativeCalls {
public:
    static void touch(int phase, int pointerId, float x, float y);
    static void backKey();
    static void pause();
    static void resume();
    static void drawFrame(float seconds);
    static bool hasEnded();
    static void surfaceCreated();
    static void surfaceChanged(int width, int height, int dpi);
    static void destroy();
    static bool create(const std::string& assetsDir, const std::string& dataDir);
    // UTF-16 text, so that a test can send what no UTF-8 string can hold.
    static void callToGame(const std::u16string* function, const std::u16string* parameter);
    static void setLanguage(const std::u16string* code);
};

// Java's text of a UTF-8 string, for NativeCalls.
std::u16string utf16(const std::string& text);

} // namespace jni_test
