#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFile::AtomicFile(std::string path) : _path(std::move(path)), _temporaryPath(_path + ".tmp") {}

AtomicFile::~AtomicFile() { _discard(); }

bool AtomicFile::open() {
    _discard();
    _fd = ::open(_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return _fd >= 0;
}

bool AtomicFile::commit(const void* bytes, std::size_t size) {
    if (_fd < 0) return false;
    const auto* p = static_cast<const char*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            _discard();
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must be on the disk before the rename makes it the file;
    // otherwise a crash of the machine could leave the new name on old blocks.
    const bool synced = ::fsync(_fd) == 0;
    const bool closed = ::close(_fd) == 0;
    _fd = -1;
    if (!synced || !closed || std::rename(_temporaryPath.c_str(), _path.c_str()) != 0) {
        ::unlink(_temporaryPath.c_str());
        return false;
    }
    return true;
}

void AtomicFile::_discard() {
    if (_fd < 0) return;
    ::close(_fd);
    _fd = -1;
    ::unlink(_temporaryPath.c_str());
}

bool AtomicFile::write(const std::string& path, const void* bytes, std::size_t size) {
    AtomicFile file(path);
    return file.open() && file.commit(bytes, size);
}

std::string AtomicFile::moveAside(const std::string& path, const std::string& suffix) {
    for (int i = 1; i <= 1000; ++i) {
        std::string target = path + suffix;
        if (i > 1) target += "-" + std::to_string(i);
        // A hard link never replaces an existing name, so a file kept aside
        // earlier cannot be lost; the old name is removed afterwards.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        // Folders without hard links: rename, after checking the name is free.
        struct stat info;
        if (::lstat(target.c_str(), &info) == 0) continue;
        return std::rename(path.c_str(), target.c_str()) == 0 ? target : std::string();
    }
    return {};
}
