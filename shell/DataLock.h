#pragma once
// One game per data directory: an exclusive lock on FILE_NAME in it, taken
// at start-up and held for the life of the object. The system lets it go
// when the process ends however it ends (killed included), so a stale lock
// file never keeps a game out. Programs the shell starts do not inherit it.
//
//     DataLock lock(dataDir);
//     if (!lock.isHeld()) ...              // another game uses the directory
//
// Any thread.

#include <string>

namespace shell {

class DataLock {
public:
    static constexpr const char* FILE_NAME = ".velmora.lock";

    // Tries to take the lock at once (never waits). `dir`: the data
    // directory, ending in "/".
    explicit DataLock(const std::string& dir);
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    bool isHeld() const { return _fd >= 0; }
    // Why the lock is not held: another process holds it (true), or the lock
    // file cannot be opened (false).
    bool isHeldElsewhere() const { return _heldElsewhere; }

private:
    int _fd = -1;
    bool _heldElsewhere = false;
};

} // namespace shell
