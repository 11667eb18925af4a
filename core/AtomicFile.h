#pragma once
// Replaces a file as a whole: the new content goes to a temporary file in the
// same folder ("<path>.tmp"), which is flushed to the disk and then renamed
// over the old file. A process killed at any moment leaves either the old or
// the new complete file at `path` (and possibly a stale temporary file, which
// the next replacement overwrites). One writer per path at a time.
//
//     AtomicFile file(path);
//     if (!file.open()) return false;      // nothing touched yet
//     ... prepare the bytes ...
//     return file.commit(bytes, size);     // false: the old file stays
//
// An uncommitted file removes its temporary file when destroyed. Failures are
// reported by the results only.

#include <cstddef>
#include <string>

class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False when it cannot be created.
    bool open();
    // Writes all bytes, flushes them to the disk and renames the temporary
    // file over `path`. False on any failure; the old file is then unchanged.
    bool commit(const void* bytes, std::size_t size);

    // Writes a whole file this way in one call.
    static bool write(const std::string& path, const void* bytes, std::size_t size);

    // Renames an existing file to `path` + suffix, or to `path` + suffix +
    // "-2", "-3", ... when that name is taken, so nothing is overwritten.
    // Returns the new name, or "" when the file could not be renamed.
    static std::string moveAside(const std::string& path, const std::string& suffix);

private:
    void _discard();

    std::string _path;
    std::string _temporaryPath;
    int _fd = -1;
};
