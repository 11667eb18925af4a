#pragma once
// The library's own diagnostics: misuse by the Java shell (calls in the wrong
// order, null strings, text that is no valid Unicode) is reported here and
// never crashes. On a phone the lines go to the system log under the tag
// "velmora"; elsewhere to stderr, as the engine's own messages do.

namespace jni {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace jni
