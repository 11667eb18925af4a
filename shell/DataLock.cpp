#include "shell/DataLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

DataLock::DataLock(const std::string& dir) {
    const std::string path = dir + FILE_NAME;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file this user may not write (one left by a game of another
    // user) or a folder in its place still takes the lock, which needs no
    // write access; otherwise two games could share the directory.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        _heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    _fd = fd;
}

DataLock::~DataLock() {
    if (_fd >= 0) ::close(_fd); // closing lets the lock go
}

} // namespace shell
