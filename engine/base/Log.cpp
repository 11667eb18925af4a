/*
 * Writes diagnostics to stderr under one mutex, which also guards the on/off flag and the set of
 * names already reported.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

namespace eng {

namespace {
std::mutex LOG_MUTEX;
bool LOG_ENABLED = true;
// Built on first use, so a report made during static initialisation still finds it ready.
std::set<std::string>& reportedNames() {
    static std::set<std::string> names;
    return names;
}
} // namespace

void log(const char* format, ...) {
    std::lock_guard<std::mutex> lock(LOG_MUTEX);
    if (!LOG_ENABLED) return;
    std::fputs("velmora: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

bool logOnce(const std::string& name, const char* what) {
    {
        std::lock_guard<std::mutex> lock(LOG_MUTEX);
        if (!reportedNames().insert(name).second) return false;
    }
    // Called after the block has released the lock, since log() takes the same non-recursive
    // mutex.
    log("%s: %s", what, name.c_str());
    return true;
}

void setLogEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(LOG_MUTEX);
    LOG_ENABLED = enabled;
}

} // namespace eng
