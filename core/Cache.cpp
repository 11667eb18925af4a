#include "core/Cache.h"

#include <cassert>
#include <map>
#include <utility>

namespace {

struct Entry {
    void* pointer = nullptr;
    Cache::Deleter deleter;
};

std::map<std::string, Entry>& table() {
    static std::map<std::string, Entry> entries;
    return entries;
}

void destroy(Entry& entry) {
    if (entry.deleter && entry.pointer) entry.deleter(entry.pointer);
}

} // namespace

void Cache::write(const std::string& key, void* pointer, Deleter deleter) {
    auto it = table().find(key);
    if (it != table().end()) {
        assert(it->second.pointer != pointer &&
               "Cache::write: this pointer is already stored under the key; replacing it would delete it");
        erase(key);
    }
    table()[key] = Entry{pointer, std::move(deleter)};
}

void* Cache::read(const std::string& key) {
    auto it = table().find(key);
    return it == table().end() ? nullptr : it->second.pointer;
}

void Cache::erase(const std::string& key) {
    auto node = table().extract(key);
    // The entry is out of the table before its deleter runs, so a deleter may
    // use the cache itself.
    if (!node.empty()) destroy(node.mapped());
}

void Cache::clear() {
    std::map<std::string, Entry> entries;
    entries.swap(table());
    for (auto& [key, entry] : entries) destroy(entry);
}
