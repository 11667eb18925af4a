// Fuzzes the reader of the shell's game-services account file: it keeps only
// known achievements, and an account it read survives being written and read
// again (the account's own writer is the file's format).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Log.h"
#include "services/Json.h"
#include "shell/services/GameServicesAccount.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogEnabled(false); // a message per refused input would flood the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using shell::GameServicesAccount;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto state = GameServicesAccount::parseState(text);
    if (!state) return 0;
    const auto& known = GameServicesAccount::achievementNames();
    std::string achievements;
    for (const std::string& type : state->achievements) {
        if (std::find(known.begin(), known.end(), type) == known.end()) std::abort();
        achievements += (achievements.empty() ? "" : ",") + json::quote(type);
    }
    const std::string written = std::string("{\"signedIn\":") + (state->signedIn ? "true" : "false") +
                                ",\"leaderboards\":{\"scores\":" + std::to_string(state->scores) +
                                ",\"distance\":" + std::to_string(state->distance) + "},\"achievements\":[" +
                                achievements + "]}";
    const auto again = GameServicesAccount::parseState(written);
    if (!again || again->signedIn != state->signedIn || again->scores != state->scores ||
        again->distance != state->distance || again->achievements != state->achievements)
        std::abort();
    return 0;
}
