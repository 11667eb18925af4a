/*
 * Runs a Java VM inside the test process and drives the game library through it in two ways.
 * JavaHost keeps a HeadlessHost object and its simulated services and calls their methods, while
 * NativeCalls goes straight to the static methods of NativeGame. Both get their JNIEnv from env(),
 * which creates the VM on first use and attaches the calling thread, and they follow their calls
 * with expectNoException, so a Java exception becomes a test failure. The strings the host
 * recorded come back as UTF-8 lists.
 */
#include "JavaHost.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "jni/JniStrings.h"

namespace jni_test {

namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

jclass findClass(JNIEnv* e, const char* name) {
    jclass type = e->FindClass(name);
    expectNoException(name);
    return type;
}

// Looked up once and kept as a global reference, because a local one belongs to the thread and
// call that made it and could not be kept in a static.
jclass nativeGame() {
    static jclass type = static_cast<jclass>(env()->NewGlobalRef(findClass(env(), "com/velmora/game/NativeGame")));
    return type;
}

// A null pointer becomes a Java null, which stays distinct from an empty string. The text goes
// over as counted UTF-16 units, so zeros and unpaired surrogates pass unchanged.
jstring javaString(JNIEnv* e, const std::u16string* text) {
    if (!text) return nullptr;
    return e->NewString(reinterpret_cast<const jchar*>(text->data()), static_cast<jsize>(text->size()));
}

// The arguments must match the signature one by one, as nothing checks them here. C++ widens a
// float to double in a variable argument list, which is also what JNI reads there for an F.
void callStatic(const char* name, const char* signature, ...) {
    JNIEnv* e = env();
    jmethodID method = e->GetStaticMethodID(nativeGame(), name, signature);
    ASSERT_NE(method, nullptr) << name;
    va_list args;
    va_start(args, signature);
    e->CallStaticVoidMethodV(nativeGame(), method, args);
    va_end(args);
    expectNoException(name);
}

} // namespace

// A process can create its VM just once, so the result is kept for the whole program, a failed
// creation as null included.
JavaVM* javaVm() {
    static JavaVM* vm = [] {
        // The option below holds a pointer into this string, so it has to live until
        // JNI_CreateJavaVM has returned.
        const std::string classPath = "-Djava.class.path=" + setting("VELMORA_JNI_CLASSES");
        JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr},
                                  // The JVM checks every JNI call the library makes.
                                  {const_cast<char*>("-Xcheck:jni"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = sizeof(options) / sizeof(options[0]);
        args.options = options;
        // An option the VM does not know makes the creation fail instead of being skipped.
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* e = nullptr;
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&e), &args) != JNI_OK)
            return static_cast<JavaVM*>(nullptr);
        return created;
    }();
    return vm;
}

JNIEnv* env() {
    JavaVM* vm = javaVm();
    if (!vm) return nullptr;
    JNIEnv* e = nullptr;
    // GetEnv fails on a thread the VM has not seen yet; such a thread is attached first.
    if (vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_8) != JNI_OK) {
        vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr);
    }
    return e;
}

void expectNoException(const char* what) {
    JNIEnv* e = env();
    if (!e->ExceptionCheck()) return;
    // Prints the exception and also clears it, so the JNI calls that follow are allowed again.
    e->ExceptionDescribe();
    ADD_FAILURE() << "a Java exception in " << what;
}

std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The lead byte keeps its low bits: 0x1F, 0x0F or 0x07 for one, two or three following
        // bytes. For C3 A9 that leaves 3, and the next line makes it 3 << 6 | 0x29 = 0xE9.
        if (extra) cp = c & (0x3F >> extra);
        // Stops at the end of a text that is cut off inside a character; the step below then
        // passes the end and the loop finishes.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        // Beyond 16 bits a character takes two units. U+1F600 less 0x10000 is 0xF600, whose upper
        // ten bits give D83D and whose lower ten give DE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// --- The host ---------------------------------------------------------------------------------

JavaHost::JavaHost() {
    JNIEnv* e = env();
    if (!e) {
        ADD_FAILURE() << "no JVM";
        return;
    }
    // The class, the host and its services are kept as global references, which stay valid between
    // calls and on other threads, until the destructor deletes them.
    _type = static_cast<jclass>(e->NewGlobalRef(findClass(e, "com/velmora/host/HeadlessHost")));
    jmethodID construct = e->GetMethodID(_type, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
    jstring game = e->NewStringUTF(setting("VELMORA_JNI_LIBRARY").c_str());
    jstring surface = e->NewStringUTF(setting("VELMORA_JNI_SURFACE").c_str());
    jobject host = e->NewObject(_type, construct, game, surface);
    expectNoException("new HeadlessHost");
    _host = e->NewGlobalRef(host);
    jfieldID services = e->GetFieldID(_type, "services", "Lcom/velmora/host/SimulatedServices;");
    _services = e->NewGlobalRef(e->GetObjectField(_host, services));
    e->DeleteLocalRef(host);
    e->DeleteLocalRef(game);
    e->DeleteLocalRef(surface);
}

JavaHost::~JavaHost() {
    JNIEnv* e = env();
    // Nothing to undo when there is no VM or the constructor gave up before it had a host.
    if (!e || !_host) return;
    jclass services = e->GetObjectClass(_services);
    // The services are shut down while the references to them still exist.
    e->CallVoidMethod(_services, e->GetMethodID(services, "shutdown", "()V"));
    expectNoException("shutdown");
    e->DeleteLocalRef(services);
    e->DeleteGlobalRef(_services);
    e->DeleteGlobalRef(_host);
    e->DeleteGlobalRef(_type);
}

// The counterpart of callStatic for methods of the host object, with the same duty to match
// arguments and signature.
void JavaHost::_callVoid(const char* method, const char* signature, ...) {
    JNIEnv* e = env();
    jmethodID id = e->GetMethodID(_type, method, signature);
    ASSERT_NE(id, nullptr) << method;
    va_list args;
    va_start(args, signature);
    e->CallVoidMethodV(_host, id, args);
    va_end(args);
    expectNoException(method);
}

bool JavaHost::start(const std::string& assetsDir, const std::string& dataDir, int width, int height, int dpi) {
    JNIEnv* e = env();
    jmethodID id = e->GetMethodID(_type, "start", "(Ljava/lang/String;Ljava/lang/String;III)Z");
    jstring assets = e->NewStringUTF(assetsDir.c_str());
    jstring data = e->NewStringUTF(dataDir.c_str());
    const bool started = e->CallBooleanMethod(_host, id, assets, data, width, height, dpi);
    expectNoException("start");
    e->DeleteLocalRef(assets);
    e->DeleteLocalRef(data);
    return started;
}

void JavaHost::frames(int count, float seconds) {
    // The seconds are passed as a double although the signature says F, because that is how a
    // float travels in a variable argument list.
    _callVoid("frames", "(IF)V", static_cast<jint>(count), static_cast<jdouble>(seconds));
}

void JavaHost::stop() { _callVoid("stop", "()V"); }

void JavaHost::waitUntilIdle() { _callVoid("waitUntilIdle", "()V"); }

std::vector<std::string> JavaHost::_strings(const char* method) {
    JNIEnv* e = env();
    jmethodID id = e->GetMethodID(_type, method, "()[Ljava/lang/String;");
    auto array = static_cast<jobjectArray>(e->CallObjectMethod(_host, id));
    expectNoException(method);
    std::vector<std::string> lines;
    // A null array gives an empty list, just as an empty one does.
    if (!array) return lines;
    const jsize n = e->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        auto line = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        // Real UTF-8, as the library reads Java's text.
        lines.push_back(jni::fromJava(e, line, "a recorded line").value_or(""));
        // Released in the loop, as a long recording would otherwise pile up local references until
        // this thread returned to Java, which a test thread does not do.
        e->DeleteLocalRef(line);
    }
    e->DeleteLocalRef(array);
    return lines;
}

std::vector<std::string> JavaHost::takeSent() { return _strings("takeSent"); }

std::vector<std::string> JavaHost::takeAudio() { return _strings("takeAudio"); }

// The journal belongs to the services object, so this looks up the method on its class and cannot
// go through _strings, which calls the host.
std::vector<std::string> JavaHost::takeJournal() {
    JNIEnv* e = env();
    jclass services = e->GetObjectClass(_services);
    jmethodID id = e->GetMethodID(services, "takeJournal", "()[Ljava/lang/String;");
    auto array = static_cast<jobjectArray>(e->CallObjectMethod(_services, id));
    expectNoException("takeJournal");
    std::vector<std::string> lines;
    // The test of array in the condition keeps GetArrayLength off a null array, which leaves the
    // list empty.
    for (jsize i = 0; array && i < e->GetArrayLength(array); ++i) {
        auto line = static_cast<jstring>(e->GetObjectArrayElement(array, i));
        // Real UTF-8, as the library reads Java's text.
        lines.push_back(jni::fromJava(e, line, "a recorded line").value_or(""));
        e->DeleteLocalRef(line);
    }
    if (array) e->DeleteLocalRef(array);
    e->DeleteLocalRef(services);
    return lines;
}

// The choice is the name of a constant of the nested Java type VideoAds, read as a static field.
// JNI writes the nesting with a $.
void JavaHost::setVideoAds(const char* choice) {
    JNIEnv* e = env();
    jclass choices = findClass(e, "com/velmora/host/SimulatedServices$VideoAds");
    jfieldID field = e->GetStaticFieldID(choices, choice, "Lcom/velmora/host/SimulatedServices$VideoAds;");
    jobject value = e->GetStaticObjectField(choices, field);
    jclass services = e->GetObjectClass(_services);
    e->CallVoidMethod(
        _services, e->GetMethodID(services, "setVideoAds", "(Lcom/velmora/host/SimulatedServices$VideoAds;)V"), value);
    expectNoException("setVideoAds");
    e->DeleteLocalRef(value);
    e->DeleteLocalRef(choices);
    e->DeleteLocalRef(services);
}

void JavaHost::setRefuseSignIn(bool refuse) {
    JNIEnv* e = env();
    jclass services = e->GetObjectClass(_services);
    e->CallVoidMethod(_services, e->GetMethodID(services, "setRefuseSignIn", "(Z)V"), refuse ? JNI_TRUE : JNI_FALSE);
    expectNoException("setRefuseSignIn");
    e->DeleteLocalRef(services);
}

void JavaHost::setBannerWidth(int width) {
    JNIEnv* e = env();
    jclass services = e->GetObjectClass(_services);
    e->CallVoidMethod(_services, e->GetMethodID(services, "setBannerWidth", "(I)V"), static_cast<jint>(width));
    expectNoException("setBannerWidth");
    e->DeleteLocalRef(services);
}

void JavaHost::sendFromThread(const std::string& function, const std::string& parameter) {
    JNIEnv* e = env();
    jmethodID id = e->GetStaticMethodID(_type, "sendFromThread", "(Ljava/lang/String;Ljava/lang/String;)V");
    // Converted to UTF-16 by hand because NewStringUTF expects Java's modified UTF-8, which
    // encodes zeros and characters beyond 16 bits differently.
    const std::u16string f = utf16(function), p = utf16(parameter);
    jstring jf = javaString(e, &f), jp = javaString(e, &p);
    e->CallStaticVoidMethod(_type, id, jf, jp);
    expectNoException("sendFromThread");
    e->DeleteLocalRef(jf);
    e->DeleteLocalRef(jp);
}

// A static method of the host class, so it needs the class that the constructor looked up but not
// the host object.
void JavaHost::touchFromThread(int phase, int pointerId, float x, float y) {
    JNIEnv* e = env();
    jmethodID id = e->GetStaticMethodID(_type, "touchFromThread", "(IIFF)V");
    e->CallStaticVoidMethod(_type, id, static_cast<jint>(phase), static_cast<jint>(pointerId), static_cast<jdouble>(x),
                            static_cast<jdouble>(y));
    expectNoException("touchFromThread");
}

// --- Direct calls -----------------------------------------------------------------------------

void NativeCalls::touch(int phase, int pointerId, float x, float y) {
    // Phase 0 is a press and 1 a move; any other value is sent as a release.
    const char* name = phase == 0 ? "touchDown" : phase == 1 ? "touchMove" : "touchUp";
    callStatic(name, "(IFF)V", static_cast<jint>(pointerId), static_cast<jdouble>(x), static_cast<jdouble>(y));
}

void NativeCalls::backKey() { callStatic("backKey", "()V"); }

void NativeCalls::pause() { callStatic("pause", "()V"); }

void NativeCalls::resume() { callStatic("resume", "()V"); }

void NativeCalls::drawFrame(float seconds) { callStatic("drawFrame", "(F)V", static_cast<jdouble>(seconds)); }

// Has a result to return, so it cannot use callStatic. For the same reason a missing method is
// reported with EXPECT and an explicit return, as ASSERT works just in functions returning void.
bool NativeCalls::hasEnded() {
    JNIEnv* e = env();
    jmethodID method = e->GetStaticMethodID(nativeGame(), "hasEnded", "()Z");
    EXPECT_NE(method, nullptr) << "hasEnded";
    if (!method) return false;
    const bool ended = e->CallStaticBooleanMethod(nativeGame(), method) == JNI_TRUE;
    expectNoException("hasEnded");
    return ended;
}

void NativeCalls::surfaceCreated() { callStatic("surfaceCreated", "()V"); }

void NativeCalls::surfaceChanged(int width, int height, int dpi) {
    callStatic("surfaceChanged", "(III)V", static_cast<jint>(width), static_cast<jint>(height), static_cast<jint>(dpi));
}

void NativeCalls::destroy() { callStatic("destroy", "()V"); }

bool NativeCalls::create(const std::string& assetsDir, const std::string& dataDir) {
    JNIEnv* e = env();
    jmethodID id = e->GetStaticMethodID(
        nativeGame(), "create",
        "(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z");
    jclass objectType = findClass(e, "java/lang/Object");
    // A plain Object stands in for the shell; AllocObject makes it without running a constructor.
    jobject shell = e->AllocObject(objectType);
    jstring assets = e->NewStringUTF(assetsDir.c_str());
    jstring data = e->NewStringUTF(dataDir.c_str());
    // The last two strings are passed as null, so each call made through here covers a game
    // created without them.
    const bool created = e->CallStaticBooleanMethod(nativeGame(), id, shell, assets, data, nullptr, nullptr);
    expectNoException("create");
    e->DeleteLocalRef(assets);
    e->DeleteLocalRef(data);
    e->DeleteLocalRef(shell);
    e->DeleteLocalRef(objectType);
    return created;
}

// Either text may be a null pointer, which reaches the library as a Java null and lets a test tell
// it from an empty string.
void NativeCalls::callToGame(const std::u16string* function, const std::u16string* parameter) {
    JNIEnv* e = env();
    jstring f = javaString(e, function), p = javaString(e, parameter);
    callStatic("callToGame", "(Ljava/lang/String;Ljava/lang/String;)V", f, p);
    if (f) e->DeleteLocalRef(f);
    if (p) e->DeleteLocalRef(p);
}

void NativeCalls::setLanguage(const std::u16string* code) {
    JNIEnv* e = env();
    jstring c = javaString(e, code);
    callStatic("setLanguage", "(Ljava/lang/String;)V", c);
    if (c) e->DeleteLocalRef(c);
}

} // namespace jni_test
