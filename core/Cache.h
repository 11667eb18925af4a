#pragma once
// One process-wide table from a string key to an untyped pointer and the
// function that deletes it, ordered by key. Per-graphics-set resources live
// here under keys that begin with "q" and the set number.
//
// Ownership: the table owns what it holds and runs the deleter when an entry
// is replaced, erased or cleared. A null deleter means the pointer is not
// owned. Main thread only.

#include <functional>
#include <string>

class Cache {
public:
    using Deleter = std::function<void(void*)>;

    Cache() = delete;

    // Stores the pointer under the key; an existing entry of the key is erased
    // first (its deleter runs).
    static void write(const std::string& key, void* pointer, Deleter deleter);
    // The pointer stored under the key, or null.
    static void* read(const std::string& key);
    // Runs the entry's deleter and removes the entry; nothing when absent.
    static void erase(const std::string& key);
    // Runs every deleter in key order and empties the table (process end).
    static void clear();
};
