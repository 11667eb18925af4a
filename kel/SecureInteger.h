#pragma once
// An int kept in memory in a form that memory-search and memory-edit tools do
// not find or change unnoticed.
//
// The value is never stored as it is: two copies are kept, each XOR-ed with
// its own mask, and both masks are drawn afresh on every set, so the stored
// bits change with every write and never show the plain number for long. A
// value changed from outside (the two copies no longer agree) reads as 0.
// Copying copies the guarded value. Not thread-safe (main thread, like its
// owners).

#include <cstdint>

namespace kel {

class SecureInteger {
public:
    SecureInteger() : SecureInteger(0) {}
    explicit SecureInteger(int value) { set(value); }

    int get() const;
    void set(int value);

private:
    std::uint32_t _maskA = 0, _valueA = 0;
    std::uint32_t _maskB = 0, _valueB = 0;
};

} // namespace kel
