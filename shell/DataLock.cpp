#include "shell/DataLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

DataLock::DataLock(const std::string& dir) {
    const std::string path = dir + FILE_NAME;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
