/*
 * Keeps typed and untyped entries in one map, tagging each with its type on the way in and running
 * deleters only on entries already taken out of it.
 */
#include "core/Cache.h"

#include <cassert>
#include <map>
#include <utility>

namespace {

// The type of an untyped entry: no get<T> matches it.
const std::type_index UNTYPED = typeid(void);

struct Entry {
    void* pointer = nullptr;
    Cache::Deleter deleter;
    std::type_index type = UNTYPED;
};

std::map<std::string, Entry>& table() {
    static std::map<std::string, Entry> entries;
    return entries;
}

void destroy(Entry& entry) {
    // A null pointer is skipped because the deleter that put installs for a RefPtr would call
    // release on it.
    if (entry.deleter && entry.pointer) entry.deleter(entry.pointer);
}

} // namespace

void Cache::_store(const std::string& key, void* pointer, Deleter deleter, std::type_index type) {
    auto it = table().find(key);
    if (it != table().end()) {
        assert(it->second.pointer != pointer &&
               "Cache: this pointer is already stored under the key; replacing it would delete it");
        // Overwriting alone would drop the old entry without running its deleter.
        erase(key);
    }
    table().insert_or_assign(key, Entry{pointer, std::move(deleter), type});
}

void* Cache::_find(const std::string& key, std::type_index type) {
    auto it = table().find(key);
    // Types must match exactly: an object put as a derived class is not found by get of its base.
    return it == table().end() || it->second.type != type ? nullptr : it->second.pointer;
}

void Cache::write(const std::string& key, void* pointer, Deleter deleter) {
    _store(key, pointer, std::move(deleter), UNTYPED);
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
    // Deleters that call the cache see an emptied table and cannot disturb the loop below.
    entries.swap(table());
    for (auto& [key, entry] : entries) destroy(entry);
}
