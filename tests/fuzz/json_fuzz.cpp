// Fuzzes the parse of outside JSON (json::parse, which the banner answer, the
// platform messages and the shell's files go through): whatever the text, it
// ends without exhausting the stack, and what it accepts nests no deeper than
// the limit. The walk below is iterative, as a reader of outside data must be.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "services/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto document = json::parse(text);
    if (!document) return 0;
    std::vector<std::pair<const rapidjson::Value*, int>> open{{&*document, 0}};
    while (!open.empty()) {
        const auto [value, depth] = open.back();
        open.pop_back();
        if (value->IsArray() || value->IsObject()) {
            if (depth + 1 > json::MAX_DEPTH) std::abort();
            if (value->IsArray()) {
                for (const auto& element : value->GetArray()) open.emplace_back(&element, depth + 1);
            } else {
                for (const auto& member : value->GetObject()) open.emplace_back(&member.value, depth + 1);
            }
        }
    }
    // The flat reader takes exactly the objects among them.
    if (json::ObjectReader::parse(text).has_value() != document->IsObject()) std::abort();
    return 0;
}
