#pragma once
// Replaces a file as a whole: the new content goes to a temporary file of its
// own in the same folder ("<path>.tmp-<process>-<count>"), which is flushed
// to the disk and then renamed over the old file; then the folder is flushed
// too, so that the rename itself survives a crash of the machine. A process
// killed at any moment leaves either the old or the new complete file at
// `path` (and possibly a stale temporary file: removeStaleTemporaries). Two
// writers of one path never share a temporary file; the last rename wins.
//
//     AtomicFile file(path);
//     if (!file.open()) return false;      // nothing touched yet
//     ... prepare the bytes ...
//     return file.commit(bytes, size);     // false: the old file stays
//
// An uncommitted file removes its temporary file when destroyed. Failures are
// reported by the results only. Any thread.

#include <cstddef>
#include <string>

class AtomicFile {
public:
    // Flushes an open file or folder to the disk; 0 on success, else -1 with
    // errno set (as fsync).
    using SyncFunction = int (*)(int fd);

    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False when it cannot be created.
    bool open();
    // Writes all bytes, flushes them to the disk, renames the temporary file
    // over `path` and flushes the folder. False on any failure: before the
    // rename the old file is then unchanged; when only the folder's flush
    // failed, the new file is in place but may not outlive a crash of the
    // machine.
    bool commit(const void* bytes, std::size_t size);

    // Writes a whole file this way in one call.
    static bool write(const std::string& path, const void* bytes, std::size_t size);

    // Renames an existing file to `path` + suffix, or to `path` + suffix +
    // "-2", "-3", ... when that name is taken, so nothing is overwritten.
    // Returns the new name, or "" when the file could not be renamed.
    static std::string moveAside(const std::string& path, const std::string& suffix);

    // Removes the temporary files of `path` left by processes that no longer
    // run (killed while writing it).
    static void removeStaleTemporaries(const std::string& path);

    // The flush used for files and folders (fsync by default). For tests and
    // benchmarks of a slow or failing disk; set it while nothing is written.
    static void setSyncFunction(SyncFunction sync);

private:
    void _discard();

    std::string _path;
    std::string _temporaryPath;
    int _fd = -1;
};
