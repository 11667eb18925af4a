// Fuzzes the reading of incoming platform-message parameters, and the writer
// of outgoing ones against it: every string read back from an object, written
// again as a parameter, must parse to the same string.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto object = json::ObjectReader::parse(text);
    if (!object) return 0;
    if (!object->document().IsObject()) std::abort();
    for (const char* key : {"loggedIn", "playerId", "playerName", "base64ImageData", "imageWidth", "imageHeight",
                            "distance", "list", "serverScore", "width", "loaded", "state"}) {
        std::string value;
        int number = 0;
        bool flag = false;
        if (object->getString(key, value)) {
            const std::string written = json::ObjectWriter().add(key, value).add("n", number).str();
            auto again = json::ObjectReader::parse(written);
            std::string read;
            if (!again || !again->getString(key, read) || read != value) std::abort();
        }
        if (object->getInt(key, number) && !object->document()[key].IsInt()) std::abort();
        if (object->getBool(key, flag) && flag != object->document()[key].IsTrue()) std::abort();
    }
    return 0;
}
