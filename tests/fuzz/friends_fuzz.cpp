// Fuzzes the reader of the shell's friends file: every friend it keeps has a
// valid, unique id, a distance from 0 and a name within the bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "engine/base/Log.h"
#include "shell/services/FriendsFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogEnabled(false); // a message per refused input would flood the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto friends = shell::parseFriends(text);
    if (friends.size() > shell::MAX_FRIENDS) std::abort();
    std::set<std::string> ids;
    for (const shell::Friend& f : friends) {
        if (f.id.empty() || f.id.size() > shell::MAX_ID_BYTES || !ids.insert(f.id).second) std::abort();
        if (f.distance < 0 || f.name.empty() || f.name.size() > shell::MAX_NAME_BYTES) std::abort();
        for (const char c : f.name) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
    }
    return 0;
}
