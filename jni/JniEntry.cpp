// The JNI face of the game: the native methods of the Java class
// com.velmora.game.NativeGame, registered when the shell loads the library,
// and the Java object through which the game calls the shell back.
//
// The object the shell passes to create() must have these methods, looked up
// by name at every call (a missing one makes its call do nothing, as the
// sound engine expects of a shell without per-effect volume):
//   void callToPlatform(String function, String parameter)
//   void setEffectVolume(int effectId, float volume)
//   void seekEffectTo(int effectId, float seconds)
//   void seekBackgroundMusicTo(float seconds)

#include <jni.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "jni/JniLog.h"
#include "jni/JniStrings.h"
#include "jni/NativeGame.h"

namespace jni {

namespace {

// Null until JNI_OnLoad has registered the native methods. Every call towards Java starts from it,
// through currentEnv.
JavaVM* VM = nullptr;

// The JNI environment of the calling thread; null (reported) when the thread
// is not attached to the JVM.
JNIEnv* currentEnv(const char* call) {
    // A JNIEnv belongs to one thread, so it is asked for at each call and never stored; only the
    // JavaVM pointer may be shared between threads.
    JNIEnv* env = nullptr;
    if (!VM || VM->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        log("%s: the calling thread is not attached to the JVM; dropped", call);
        return nullptr;
    }
    return env;
}

// The shell's Java object, held by a global reference for the game's life.
class ShellObject : public NativeGame::Shell {
public:
    // The reference passed to create() is local and dies when that native call returns. The global
    // one keeps the Java object reachable for later calls from other threads.
    ShellObject(JNIEnv* env, jobject object) : _object(env->NewGlobalRef(object)) {}
    ~ShellObject() override {
        // This runs on whichever thread drops the object, for example the one calling destroy(). A
        // global reference may be deleted from a thread other than the one that made it, as long
        // as that thread is attached.
        if (JNIEnv* env = currentEnv("destroy")) env->DeleteGlobalRef(_object);
    }

    void callToPlatform(const std::string& function, const std::string& parameter) override {
        JNIEnv* env = currentEnv("callToPlatform");
        if (!env) return;
        jstring javaFunction = toJava(env, function);
        jstring javaParameter = toJava(env, parameter);
        // toJava gives null when the JVM could not make the string, and then the call is dropped
        // rather than sent with a null argument. The string that was made is still released below.
        if (javaFunction && javaParameter) {
            _call(env, "callToPlatform", "(Ljava/lang/String;Ljava/lang/String;)V", javaFunction, javaParameter);
        }
        // Local references otherwise live until the native method returns to Java, and one
        // drawFrame can make many of these calls, so each is given back at once.
        if (javaFunction) env->DeleteLocalRef(javaFunction);
        if (javaParameter) env->DeleteLocalRef(javaParameter);
    }
    void setEffectVolume(int effectId, float volume) override {
        if (JNIEnv* env = currentEnv("setEffectVolume"))
            _call(env, "setEffectVolume", "(IF)V", static_cast<jint>(effectId), static_cast<jfloat>(volume));
    }
    void seekEffectTo(int effectId, float seconds) override {
        if (JNIEnv* env = currentEnv("seekEffectTo"))
            _call(env, "seekEffectTo", "(IF)V", static_cast<jint>(effectId), static_cast<jfloat>(seconds));
    }
    void seekBackgroundMusicTo(float seconds) override {
        if (JNIEnv* env = currentEnv("seekBackgroundMusicTo"))
            _call(env, "seekBackgroundMusicTo", "(F)V", static_cast<jfloat>(seconds));
    }

private:
    // The shared path of all four calls: it finds the method by name and signature on the object's
    // own class, calls it, and leaves no exception pending. The arguments must already have the
    // JNI types the signature names, since nothing checks them against it: "(IF)V" needs a jint
    // and then a jfloat.
    template <typename... Args>
    void _call(JNIEnv* env, const char* name, const char* signature, Args... args) {
        jclass type = env->GetObjectClass(_object);
        jmethodID method = type ? env->GetMethodID(type, name, signature) : nullptr;
        if (!method) {
            // A failed GetMethodID leaves a NoSuchMethodError pending, and most JNI functions must
            // not be called while one is.
            env->ExceptionClear();
            // insert tells whether the name is new, so a method missing through a hundred calls is
            // logged once. The set lives as long as this object, so a new create() reports again.
            if (_missing.insert(name).second) log("the shell object has no method %s%s; not called", name, signature);
        } else {
            env->CallVoidMethod(_object, method, args...);
            // An exception left pending would break the next JNI call of the same frame and be
            // thrown in Java once the native method returns.
            if (env->ExceptionCheck()) {
                log("the shell's %s threw:", name);
                env->ExceptionDescribe(); // also clears it
            }
        }
        if (type) env->DeleteLocalRef(type);
    }

    // A global reference, owned here and released in the destructor.
    jobject _object;
    // Names of the methods already reported as missing.
    std::set<std::string> _missing;
};

// A string argument that must be there: the text, or nullopt with a line.
std::optional<std::string> required(JNIEnv* env, jstring text, const char* call, const char* argument) {
    // Names the place for fromJava's report of bad text, for example "create assetsDir".
    const std::string what = std::string(call) + " " + argument;
    std::optional<std::string> value = fromJava(env, text, what.c_str());
    if (!value) log("%s: %s is null; ignored", call, argument);
    return value;
}

// --- Native methods -----------------------------------------------------------------------------

jboolean create(JNIEnv* env, jclass, jobject shell, jstring assetsDir, jstring dataDir, jstring bannerServerUrl,
                jstring webSiteUrl) {
    if (!shell) {
        log("create: the shell object is null; ignored");
        return JNI_FALSE;
    }
    // Both directories are read before either is tested, so a call with two nulls reports both.
    auto assets = required(env, assetsDir, "create", "assetsDir");
    auto data = required(env, dataDir, "create", "dataDir");
    if (!assets || !data) return JNI_FALSE;
    NativeGame::Config config;
    config.assetsDir = *assets;
    config.dataDir = *data;
    // The two addresses are optional: null becomes an empty string without a report.
    config.bannerServerUrl = fromJava(env, bannerServerUrl, "create bannerServerUrl").value_or("");
    config.webSiteUrl = fromJava(env, webSiteUrl, "create webSiteUrl").value_or("");
    // The ShellObject takes its global reference before the game decides. If create refuses, for
    // example because a game exists already, the object is destroyed with the argument and the
    // reference is released.
    return NativeGame::create(config, std::make_unique<ShellObject>(env, shell)) ? JNI_TRUE : JNI_FALSE;
}

void destroy(JNIEnv*, jclass) { NativeGame::destroy(); }

void surfaceCreated(JNIEnv*, jclass) { NativeGame::surfaceCreated(); }

void surfaceChanged(JNIEnv*, jclass, jint width, jint height, jint dpi) {
    NativeGame::surfaceChanged(width, height, dpi);
}

// Queued touches, keys and messages are carried out inside this call, and so are the engine's
// calls back to the shell, on the same thread.
void drawFrame(JNIEnv*, jclass, jfloat seconds) { NativeGame::drawFrame(seconds); }

// Reads only an atomic flag, so the shell may ask from any thread without waiting for a running
// frame.
jboolean hasEnded(JNIEnv*, jclass) { return NativeGame::hasEnded() ? JNI_TRUE : JNI_FALSE; }

// The id ties a finger's down, move and up together and must stay the same between them. The touch
// is only queued here and reaches the game in the next drawFrame.
void touchDown(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    NativeGame::touch(NativeGame::TouchPhase::DOWN, id, x, y);
}

void touchMove(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    NativeGame::touch(NativeGame::TouchPhase::MOVE, id, x, y);
}

void touchUp(JNIEnv*, jclass, jint id, jfloat x, jfloat y) { NativeGame::touch(NativeGame::TouchPhase::UP, id, x, y); }

void backKey(JNIEnv*, jclass) { NativeGame::backKey(); }

void pause(JNIEnv*, jclass) { NativeGame::pause(); }

void resume(JNIEnv*, jclass) { NativeGame::resume(); }

void callToGame(JNIEnv* env, jclass, jstring function, jstring parameter) {
    auto name = required(env, function, "callToGame", "the function name");
    if (!name) return;
    // Unlike the name, a null parameter does not stop the call: it is reported and replaced by an
    // empty string.
    std::optional<std::string> value = fromJava(env, parameter, "callToGame parameter");
    if (!value) log("callToGame: the parameter of %s is null; it is sent empty", name->c_str());
    NativeGame::callToGame(*name, value.value_or(""));
}

void setLanguage(JNIEnv* env, jclass, jstring code) {
    if (auto value = required(env, code, "setLanguage", "the language code")) NativeGame::setLanguage(*value);
}

// This and the two seeks below are the way back from Java into the engine's audio. They take
// effect only when called from inside a frame on the render thread, as when the shell answers a
// ShellObject call; elsewhere they are reported and ignored.
void setEffectVolume(JNIEnv*, jclass, jint effectId, jfloat volume) { NativeGame::applyEffectVolume(effectId, volume); }

void seekEffectTo(JNIEnv*, jclass, jint effectId, jfloat seconds) { NativeGame::applyEffectSeek(effectId, seconds); }

void seekBackgroundMusicTo(JNIEnv*, jclass, jfloat seconds) { NativeGame::applyBackgroundMusicSeek(seconds); }

// Each signature must match its function's parameters after the environment and the class, because
// the casts to void* hide a mismatch from the compiler. For example "(IFF)V" is touchDown's jint
// id and jfloat x and y with no result, and a final Z is a jboolean. A changed parameter needs
// changing here, in the function and in the Java declaration.
const JNINativeMethod METHODS[] = {
    {const_cast<char*>("create"),
     const_cast<char*>("(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(&create)},
    {const_cast<char*>("destroy"), const_cast<char*>("()V"), reinterpret_cast<void*>(&destroy)},
    {const_cast<char*>("surfaceCreated"), const_cast<char*>("()V"), reinterpret_cast<void*>(&surfaceCreated)},
    {const_cast<char*>("surfaceChanged"), const_cast<char*>("(III)V"), reinterpret_cast<void*>(&surfaceChanged)},
    {const_cast<char*>("drawFrame"), const_cast<char*>("(F)V"), reinterpret_cast<void*>(&drawFrame)},
    {const_cast<char*>("hasEnded"), const_cast<char*>("()Z"), reinterpret_cast<void*>(&hasEnded)},
    {const_cast<char*>("touchDown"), const_cast<char*>("(IFF)V"), reinterpret_cast<void*>(&touchDown)},
    {const_cast<char*>("touchMove"), const_cast<char*>("(IFF)V"), reinterpret_cast<void*>(&touchMove)},
    {const_cast<char*>("touchUp"), const_cast<char*>("(IFF)V"), reinterpret_cast<void*>(&touchUp)},
    {const_cast<char*>("backKey"), const_cast<char*>("()V"), reinterpret_cast<void*>(&backKey)},
    {const_cast<char*>("pause"), const_cast<char*>("()V"), reinterpret_cast<void*>(&pause)},
    {const_cast<char*>("resume"), const_cast<char*>("()V"), reinterpret_cast<void*>(&resume)},
    {const_cast<char*>("callToGame"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)V"),
     reinterpret_cast<void*>(&callToGame)},
    {const_cast<char*>("setLanguage"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(&setLanguage)},
    {const_cast<char*>("setEffectVolume"), const_cast<char*>("(IF)V"), reinterpret_cast<void*>(&setEffectVolume)},
    {const_cast<char*>("seekEffectTo"), const_cast<char*>("(IF)V"), reinterpret_cast<void*>(&seekEffectTo)},
    {const_cast<char*>("seekBackgroundMusicTo"), const_cast<char*>("(F)V"),
     reinterpret_cast<void*>(&seekBackgroundMusicTo)},
};

} // namespace

} // namespace jni

// The JVM calls this when the shell loads the library (System.loadLibrary).
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jclass type = env->FindClass("com/velmora/game/NativeGame");
    if (!type) {
        // A failed FindClass leaves an exception pending, which has to go before the load is
        // refused with JNI_ERR.
        env->ExceptionClear();
        jni::log("the class com.velmora.game.NativeGame is not there; the library is not usable");
        return JNI_ERR;
    }
    // Counted from the table, so a new entry is registered without a change here.
    const jint count = static_cast<jint>(sizeof(jni::METHODS) / sizeof(jni::METHODS[0]));
    const jint registered = env->RegisterNatives(type, jni::METHODS, count);
    env->DeleteLocalRef(type);
    if (registered != JNI_OK) return JNI_ERR; // the JVM reports the method it could not bind
    // Set once registration has succeeded and before Java gets the library, so currentEnv can work
    // from the first create() on.
    jni::VM = vm;
    return JNI_VERSION_1_6;
}
