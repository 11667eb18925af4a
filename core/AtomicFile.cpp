#include "core/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<AtomicFile::SyncFunction> SYNC{&::fsync};
std::atomic<unsigned long> TEMPORARY_COUNT{0};

constexpr const char* TEMPORARY_INFIX = ".tmp-";

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

bool syncFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = SYNC.load()(fd) == 0 || errno == EINVAL; // EINVAL: the file system keeps no such order
    ::close(fd);
    return synced;
}

} // namespace

AtomicFile::AtomicFile(std::string path) : _path(std::move(path)) {}

AtomicFile::~AtomicFile() { _discard(); }

bool AtomicFile::open() {
    _discard();
    // A name no other writer uses: this process's id and a count.
    for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
        _temporaryPath = _path + TEMPORARY_INFIX + std::to_string(::getpid()) + "-" +
                         std::to_string(TEMPORARY_COUNT.fetch_add(1) + 1);
        _fd = ::open(_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (_fd < 0 && errno != EEXIST) break;
    }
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
    const bool synced = SYNC.load()(_fd) == 0;
    const bool closed = ::close(_fd) == 0;
    _fd = -1;
    if (!synced || !closed || std::rename(_temporaryPath.c_str(), _path.c_str()) != 0) {
        ::unlink(_temporaryPath.c_str());
        return false;
    }
    return syncFolder(_path);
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

void AtomicFile::removeStaleTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string prefix = fs::path(path).filename().string() + TEMPORARY_INFIX;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folderOf(path), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // "<pid>-<count>": a process that is gone writes it no more.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(entry.path(), error);
    }
}

void AtomicFile::setSyncFunction(SyncFunction sync) { SYNC.store(sync ? sync : &::fsync); }
