#pragma once
// Strings across the JNI boundary. Java strings are UTF-16 and may hold
// unpaired surrogates; the game's strings are UTF-8 and may hold any bytes.
// Both directions convert by hand rather than through the JVM's "modified
// UTF-8", which differs from UTF-8 (NUL and characters beyond U+FFFF) and
// aborts a checking JVM on bytes that are not valid.

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

namespace jni {

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD. `replaced`
// (optional) tells whether one did.
std::string utf16ToUtf8(std::u16string_view text, bool* replaced = nullptr);
// UTF-8 to UTF-16; every malformed byte sequence becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& text);

// The text of a Java string; nullopt for null. An unpaired surrogate is
// replaced and reported with `what` (the call and argument it came in).
std::optional<std::string> fromJava(JNIEnv* env, jstring text, const char* what);
// A new local reference to a Java string of the text; null when the JVM
// cannot make one (out of memory, with the exception cleared).
jstring toJava(JNIEnv* env, const std::string& text);

} // namespace jni
