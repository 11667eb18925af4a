#pragma once
// The player's key-value store: one file of typed entries (integers and
// strings), read once at start-up into a table; every write updates the table
// and at once rewrites the whole file.
//
// The file lives at the writable directory + the application identifier +
// ".gmdat" + ".x" and is encrypted by FileUtilsCrypt when that is the shared
// file utility (otherwise it is written as plain text under the same name).
// Its plain text is one line per entry: the key, "=", then an integer's
// decimal text, or a string between double quotes with a backslash before
// every double quote and backslash. Keys are ASCII letters, digits, "_" and
// "-".
//
// Every write replaces the file atomically (core/AtomicFile.h). A file that
// exists but yields no entry with a key (it cannot be decrypted, it is empty
// or it holds nothing but noise) reads as an empty table and is renamed to its
// name + ".damaged" (or ".damaged-2", ...) before the first write replaces
// it, so a damaged save can still be recovered. Any file the store wrote holds
// at least one entry, so this never catches a good file.
//
// No errors are reported: a missing or unreadable file gives an empty table,
// reads of missing keys or of the other type give the caller's default, a
// failed write keeps the value in memory. Main thread only.

#include <optional>
#include <string>
#include <unordered_map>

namespace kel {

class Storage {
public:
    struct StorageValue {
        bool isInteger = false; // false: a string
        std::string text;       // an integer as its decimal text
        bool operator==(const StorageValue&) const = default;
    };
    using Table = std::unordered_map<std::string, StorageValue>;

    // The suffix a damaged file is kept aside under.
    static constexpr const char* DAMAGED_SUFFIX = ".damaged";

    Storage() = delete;

    // Sets the file name from the identifier and loads the file into a fresh
    // table. Called once at start-up, after the file utility is installed.
    static void init(const std::string& packageName);

    // The stored integer (its text read as a decimal number, an empty text
    // as 0), or the default when the key is missing or holds a string.
    static int read(const std::string& key, int defaultValue);
    // The stored string, or the default when the key is missing or holds an
    // integer.
    static std::string read(const std::string& key, const std::string& defaultValue);
    static std::string read(const std::string& key, const char* defaultValue) {
        return read(key, std::string(defaultValue));
    }

    static void write(const std::string& key, int value);
    static void write(const std::string& key, const std::string& value);
    static void write(const std::string& key, const char* value) { write(key, std::string(value)); }

    // The file's path without its final ".x".
    static const std::string& getFilename() { return _filename; }
    // The entries of a plain text, by the store's reading rules.
    static Table parse(const std::string& text);
    // The plain text of a table, its entries in the table's order.
    static std::string serialize(const Table& table);
    // The same with the entries ordered by key (stable output for tools).
    static std::string serializeSorted(const Table& table);
    // Whether a parsed table holds at least one entry with a key.
    static bool hasEntries(const Table& table);

private:
    static std::optional<StorageValue> _read(const std::string& key);
    static void _write(const std::string& key, const StorageValue& value);
    static bool _writeFile(const std::string& text);
    static int _toInt(const std::string& text);

    static std::string _packageName;
    static std::string _filename;
    static Table _cache;
    // The file at start-up existed but held no entry; it is kept aside
    // before it is first replaced.
    static bool _keepFileAside;
};

} // namespace kel
