/*
 * Keeps one table of function pointers in a function-local static, so it exists, all null, before
 * the first install.
 */
#include "sound/PlatformAudioSupport.h"

namespace {
PlatformAudioSupport::Methods& methods() {
    static PlatformAudioSupport::Methods installedMethods;
    return installedMethods;
}
} // namespace

void PlatformAudioSupport::install(const Methods& newMethods) { methods() = newMethods; }

const PlatformAudioSupport::Methods& PlatformAudioSupport::installed() { return methods(); }
