/*
 * Replaces the program's global operator new and delete and keeps a set of the live blocks that
 * code in libvelmora.so asked for. Each operator new hands its return address to allocate, which
 * records the block if that address lies in the library's executable segment; release drops a
 * block whoever deletes it. The set and the segment's range share one mutex, and a flag per thread
 * keeps the bookkeeping from counting or locking itself.
 */
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// The table itself allocates with malloc, never with the operators below.
template <typename T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    template <typename U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(std::size_t n) {
        // T is whatever the table stores, pointers among them.
        void* p = std::malloc(n * sizeof(T)); // NOLINT(bugprone-sizeof-expression)
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    bool operator==(const MallocAllocator&) const { return true; }
};

struct Tracker {
    std::mutex mutex;
    std::unordered_set<void*, std::hash<void*>, std::equal_to<void*>, MallocAllocator<void*>> live;
    std::uintptr_t begin = 0, end = 0; // libvelmora.so's executable segment
    bool found = false;
};

Tracker& tracker() {
    // Built in malloc memory because operator new would lead back here during the initialisation.
    // It is not destroyed either, since deletes may still arrive while the program exits.
    static Tracker* instance = [] {
        void* memory = std::malloc(sizeof(Tracker));
        return new (memory) Tracker();
    }();
    return *instance;
}

int findLibrary(dl_phdr_info* info, std::size_t, void* data) {
    auto* t = static_cast<Tracker*>(data);
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libvelmora.so")) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            t->begin = info->dlpi_addr + segment.p_vaddr;
            t->end = t->begin + segment.p_memsz;
            t->found = true;
        }
    }
    // A value other than 0 ends the walk over the loaded objects; the 0 above moves on to the next
    // one.
    return 1;
}

// Set while the thread is inside the tracker. An operator called from there would lock the same
// mutex again and hang.
thread_local bool IN_TRACKER = false;

bool fromLibrary(Tracker& t, void* caller) {
    // Searched again on each call until the library has been loaded; after that the range found is
    // kept.
    if (!t.found) dl_iterate_phdr(&findLibrary, &t);
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    return t.found && address >= t.begin && address < t.end;
}

void* allocate(std::size_t size, void* caller) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (IN_TRACKER) return p;
    IN_TRACKER = true;
    Tracker& t = tracker();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (fromLibrary(t, caller)) t.live.insert(p);
    }
    IN_TRACKER = false;
    return p;
}

void release(void* p) {
    if (!p) return;
    if (!IN_TRACKER) {
        IN_TRACKER = true;
        Tracker& t = tracker();
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            // Erased before the memory is freed: once freed, another thread could get the same
            // address and record it, and a late erase would remove that new entry.
            t.live.erase(p);
        }
        IN_TRACKER = false;
    }
    std::free(p);
}

} // namespace

namespace jni_test {

std::size_t liveLibraryAllocations() {
    Tracker& t = tracker();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.live.size();
}

} // namespace jni_test

// Aligned forms are not replaced: the game asks for no over-aligned types.
void* operator new(std::size_t size) { return allocate(size, __builtin_return_address(0)); }
// The return address has to be taken in the operator itself; inside allocate it would point into
// this file and not to the code that asked.
void* operator new[](std::size_t size) { return allocate(size, __builtin_return_address(0)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, __builtin_return_address(0));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, __builtin_return_address(0));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
