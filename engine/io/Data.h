/*
 * Wraps one byte vector, so copying a Data copies the bytes and moving it hands the storage over.
 */
#pragma once
// A buffer of bytes that owns its storage.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace eng {

class Data {
public:
    Data() = default;
    explicit Data(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}
    Data(const void* bytes, std::size_t size) { copy(bytes, size); }

    // The pointer goes stale once the contents are replaced or cleared.
    const std::uint8_t* getBytes() const { return _bytes.data(); }
    std::uint8_t* getBytes() { return _bytes.data(); }
    std::size_t getSize() const { return _bytes.size(); }
    // Tells emptiness only: a file of zero bytes looks the same as one that FileUtils could not
    // read.
    bool isNull() const { return _bytes.empty(); }

    // A null pointer is fine with size 0 and gives an empty buffer.
    void copy(const void* bytes, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        _bytes.assign(p, p + size);
    }
    // Takes ownership of the given storage, releasing the old one.
    void fastSet(std::vector<std::uint8_t>&& bytes) { _bytes = std::move(bytes); }
    void clear() {
        // clear() alone keeps the capacity; the shrink request asks for the memory back.
        _bytes.clear();
        _bytes.shrink_to_fit();
    }

    const std::vector<std::uint8_t>& bytes() const { return _bytes; }
    std::vector<std::uint8_t>& bytes() { return _bytes; }
    std::string toString() const { return std::string(_bytes.begin(), _bytes.end()); }

private:
    std::vector<std::uint8_t> _bytes;
};

} // namespace eng
