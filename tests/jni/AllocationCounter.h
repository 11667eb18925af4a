#pragma once
// The leak check of the JNI tests: a count of the C++ allocations that
// libvelmora.so's own code made and has not freed. This test program
// replaces the global operator new and delete; an allocation counts when
// the code that called operator new lies in libvelmora.so (the game's
// objects, nodes, containers and strings built there), and stops counting
// when it is deleted, by whatever code. The JVM's memory is its own (it
// allocates with malloc and its own operators) and the GL driver's is
// malloc too, so neither is counted.
//
// A sanitizer's leak check would see the JVM's allocations as well, and
// AddressSanitizer does not run well under a JVM; hence this count.

#include <cstddef>

namespace jni_test {

// Live allocations made by libvelmora.so's code.
std::size_t liveLibraryAllocations();

} // namespace jni_test
