/*
 * Formats a printf-style message into one line and writes it to the system log or stderr.
 */
#include "jni/JniLog.h"

#include <cstdarg>
#include <cstdio>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace jni {

void log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and the closing NUL.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
#ifdef __ANDROID__
    __android_log_write(ANDROID_LOG_WARN, "velmora", line);
#else
    std::fprintf(stderr, "velmora: jni: %s\n", line);
#endif
}

} // namespace jni
