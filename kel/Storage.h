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
// Writes leave the frame: a write updates the table at once (reads are
// served from it, synchronously) and hands the table's text to a writer
// thread, which replaces the file atomically (core/AtomicFile.h) with the
// latest text handed over; texts that a newer one overtook before their turn
// are skipped, so the file always holds one of the table's states in order.
// flush() waits for the writer; the game calls it when it goes to the
// background and when it ends. A process killed at any moment leaves a
// complete file: the one of the last finished write or an earlier one.
//
// A file that exists but yields no entry with a key (it cannot be decrypted,
// it is empty or it holds nothing but noise), or that is larger than
// MAX_FILE_BYTES (it is then not read at all), reads as an empty table and is
// renamed to its name + ".damaged" (or ".damaged-2", ...) before the first
// write replaces it, so a damaged save can still be recovered. Any file the
// store wrote holds at least one entry, so this never catches a good file.
//
// Problems with the file reach the game as notices, each kind at most once
// per start: a write that failed (read-only folder, full disk, a directory
// where the file should be; the table stays in memory and the next write
// tries again), and a damaged file kept aside (with the name it was kept
// under). They are also logged. The rest is not reported: a missing file gives
// an empty table, reads of missing keys or of the other type give the
// caller's default. The interface is for the main thread only.

#include <functional>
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
    // A larger file is taken for damaged: the player's store holds a few kB.
    static constexpr long MAX_FILE_BYTES = 1024 * 1024;

    enum class Notice {
        WRITE_FAILED,       // the file could not be written; the next write tries again
        DAMAGED_KEPT_ASIDE, // the file read at start-up was damaged; `path` is where it was kept
    };
    using NoticeHandler = std::function<void(Notice notice, const std::string& path)>;

    Storage() = delete;

    // Finishes the writes of an earlier start, then sets the file name from
    // the identifier and loads the file into a fresh table. Called once at
    // start-up, after the file utility is installed.
    static void init(const std::string& packageName);

    // Waits until the writer has written the latest table (a write that
    // failed is tried again, at every flush until it succeeds), stops the
    // writer thread and delivers the notices. True when the file holds the
    // latest table.
    static bool flush();

    // Who hears of the notices (nobody by default; they are logged anyway).
    // Called on the main thread: from write() and flush(), and every quarter
    // of a second of the running application's scheduler.
    static void setNoticeHandler(NoticeHandler handler);
    // Hands the notices that arrived to the handler.
    static void deliverNotices();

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
    static int _toInt(const std::string& text);

    static std::string _packageName;
    static std::string _filename;
    static Table _cache;
    static NoticeHandler _noticeHandler;
    static bool _toldWriteFailure, _toldDamaged; // this start
};

} // namespace kel
