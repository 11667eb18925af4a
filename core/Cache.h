#pragma once
// One process-wide table from a string key to a pointer and the function
// that deletes it, ordered by key. Per-graphics-set resources live here under
// keys that begin with "q" and the set number.
//
// Entries come in two kinds. Typed entries (put/get) remember the type they
// were stored with, and get<T> hands the pointer out only as that type, so a
// key reused for another kind of object reads as absent instead of as a
// wrong cast. Untyped entries (write/read) carry a bare pointer; read returns
// the pointer of either kind, get<T> returns null for an untyped entry.
//
// Ownership: the table owns what it holds and runs the deleter when an entry
// is replaced, erased or cleared. A unique_ptr given to put is deleted; an
// engine object given as a RefPtr keeps one reference, released then. A null
// deleter of write means the pointer is not owned. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "engine/base/Ref.h"

class Cache {
public:
    using Deleter = std::function<void(void*)>;

    Cache() = delete;

    // Stores the object under the key, owned by the table; an existing entry
    // of the key is erased first (its deleter runs).
    template <class T>
    static void put(const std::string& key, std::unique_ptr<T> object) {
        _store(
            key, object.release(), [](void* p) { delete static_cast<T*>(p); }, typeid(T));
    }
    // Stores the engine object under the key with a reference of its own.
    template <class T>
    static void put(const std::string& key, eng::RefPtr<T> object) {
        T* pointer = object.get();
        if (pointer) pointer->retain();
        _store(
            key, pointer, [](void* p) { static_cast<T*>(p)->release(); }, typeid(T));
    }
    // The object stored by put<T> under the key; null when the key is absent
    // or its entry holds another type or was written untyped.
    template <class T>
    static T* get(const std::string& key) {
        return static_cast<T*>(_find(key, typeid(T)));
    }

    // Stores the pointer under the key; an existing entry of the key is erased
    // first (its deleter runs).
    static void write(const std::string& key, void* pointer, Deleter deleter);
    // The pointer stored under the key (of either kind), or null.
    static void* read(const std::string& key);
    // Runs the entry's deleter and removes the entry; nothing when absent.
    static void erase(const std::string& key);
    // Runs every deleter in key order and empties the table (process end).
    static void clear();

private:
    static void _store(const std::string& key, void* pointer, Deleter deleter, std::type_index type);
    static void* _find(const std::string& key, std::type_index type);
};
