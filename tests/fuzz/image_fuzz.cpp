// Fuzzes the bounded decoding of outside pictures: whatever the bytes, a
// picture it gives is a PNG or JPEG whose header's size is within the bounds
// and equals the decoded size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/render/Image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogEnabled(false); // a message per refused input would flood the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int MAX_SIDE = 256;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto header = eng::Image::readHeader(bytes);
    eng::Image::Refusal refusal = eng::Image::Refusal::NONE;
    const auto picture = eng::Image::decodeBounded(bytes, MAX_SIDE, MAX_SIDE, &refusal);
    if (!header && (picture || refusal != eng::Image::Refusal::NOT_PNG_OR_JPEG)) std::abort();
    if (!picture) return 0;
    if (picture->width != header->width || picture->height != header->height || picture->width > MAX_SIDE ||
        picture->height > MAX_SIDE || picture->rgba.size() != std::size_t(picture->width) * picture->height * 4)
        std::abort();
    return 0;
}
