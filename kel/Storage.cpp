#include "kel/Storage.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/FileUtilsCrypt.h"
#include "engine/app/Application.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/time/Scheduler.h"
#include "kel/StringUtils.h"

namespace kel {

std::string Storage::_packageName;
std::string Storage::_filename;
Storage::Table Storage::_cache;
Storage::NoticeHandler Storage::_noticeHandler;
bool Storage::_toldWriteFailure = false;
bool Storage::_toldDamaged = false;

namespace {

// The store's writer thread: replaces the file with the latest bytes handed
// over, in order, away from the frame. It runs while there is work and until
// the next flush, which waits for it and ends it.
class FileWriter {
public:
    struct Job {
        std::string path;
        std::string bytes;
    };
    using Notices = std::vector<std::pair<Storage::Notice, std::string>>;

    ~FileWriter() { flush(); }

    // Main thread: the next bytes for the file; earlier ones not yet begun
    // are dropped.
    void submit(Job job) {
        std::lock_guard<std::mutex> lock(_mutex);
        _pending = std::move(job);
        if (!_thread.joinable()) _thread = std::thread([this] { _run(); });
        _wake.notify_one();
    }

    // Whether the file found at start-up is kept aside before it is first
    // replaced.
    void keepAsideBeforeNextWrite(bool keep) {
        std::lock_guard<std::mutex> lock(_mutex);
        _keepAside = keep;
    }

    // Waits for the writes handed over, tries a failed last write again (one
    // that failed at an earlier flush is tried afresh first) and ends the
    // thread. True when the last write succeeded.
    bool flush() {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_thread.joinable()) {
            if (!_failed) return true;
            // The last write failed at an earlier flush and nothing newer came
            // since: the disk may have room again, so it is tried once more.
            _pending = std::move(*_failed);
            _failed.reset();
            _thread = std::thread([this] { _run(); });
        }
        _idle.wait(lock, [this] { return !_pending && !_busy; });
        if (_failed) {
            _pending = std::move(*_failed);
            _failed.reset();
            _wake.notify_one();
            _idle.wait(lock, [this] { return !_pending && !_busy; });
        }
        _stop = true;
        _wake.notify_one();
        lock.unlock();
        _thread.join();
        lock.lock();
        _stop = false;
        return !_failed;
    }

    Notices takeNotices() {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::exchange(_notices, {});
    }

private:
    void _run() {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _pending || _stop; });
            if (!_pending) return;
            Job job = std::move(*_pending);
            _pending.reset();
            _busy = true;
            const bool keepAside = _keepAside;
            lock.unlock();

            std::string aside;
            bool written = false;
            // Until the damaged file is safely aside it is not replaced.
            const bool asideDone = !keepAside || ::access(job.path.c_str(), F_OK) != 0 ||
                                   !(aside = AtomicFile::moveAside(job.path, Storage::DAMAGED_SUFFIX)).empty();
            if (asideDone) written = AtomicFile::write(job.path, job.bytes.data(), job.bytes.size());

            lock.lock();
            _busy = false;
            if (keepAside && asideDone) _keepAside = false;
            if (!aside.empty()) _notices.emplace_back(Storage::Notice::DAMAGED_KEPT_ASIDE, aside);
            if (written) {
                _failed.reset();
            } else {
                _notices.emplace_back(Storage::Notice::WRITE_FAILED, job.path);
                // Kept for flush(); a newer job replaces it anyway.
                if (!_pending) _failed = std::move(job);
            }
            _idle.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake, _idle;
    std::optional<Job> _pending;
    std::optional<Job> _failed; // the last job, when it failed
    bool _busy = false, _stop = false, _keepAside = false;
    Notices _notices;
    std::thread _thread;
};

FileWriter& writer() {
    static FileWriter WRITER;
    return WRITER;
}

// A place in memory to schedule the delivery of the notices under.
int NOTICES_TARGET = 0;

} // namespace

void Storage::init(const std::string& packageName) {
    // An earlier start's writes reach the disk, and its notices their
    // handler, before anything of the new one.
    flush();
    eng::FileUtils* files = eng::FileUtils::getInstance();
    _packageName = packageName;
    _filename = files->getWritablePath() + packageName + ".gmdat";
    _cache.clear();
    _toldWriteFailure = _toldDamaged = false;
    if (eng::Application::hasInstance()) {
        eng::Application::getInstance().getScheduler()->schedule([](float) { deliverNotices(); }, &NOTICES_TARGET,
                                                                 0.25f, eng::REPEAT_FOREVER, 0, false,
                                                                 "kel.storage.notices");
    }
    const std::string path = _filename + ".x";
    AtomicFile::removeStaleTemporaries(path);
    bool damaged = false;
    // A first start has no file; asking for it would only report it missing.
    if (files->isFileExist(path)) {
        if (files->getFileSize(path) > MAX_FILE_BYTES) {
            // Not read: a save of the player's is a few kB.
            eng::log("%s is larger than %ld bytes: taken for damaged", path.c_str(), MAX_FILE_BYTES);
            damaged = true;
        } else {
            _cache = parse(files->getStringFromFile(path));
            // Nothing of the player's is in it: start from the defaults.
            damaged = !hasEntries(_cache);
            if (damaged) _cache.clear();
        }
    }
    writer().keepAsideBeforeNextWrite(damaged);
}

bool Storage::flush() {
    const bool written = writer().flush();
    deliverNotices();
    return written;
}

void Storage::setNoticeHandler(NoticeHandler handler) { _noticeHandler = std::move(handler); }

void Storage::deliverNotices() {
    for (const auto& [notice, path] : writer().takeNotices()) {
        bool& told = notice == Notice::WRITE_FAILED ? _toldWriteFailure : _toldDamaged;
        if (told) continue;
        told = true;
        if (notice == Notice::WRITE_FAILED)
            eng::log("cannot write %s: the progress is kept and written again", path.c_str());
        else eng::log("the damaged store was kept aside as %s", path.c_str());
        if (_noticeHandler) _noticeHandler(notice, path);
    }
}

// --- Reading ---------------------------------------------------------------------------

std::optional<Storage::StorageValue> Storage::_read(const std::string& key) {
    auto it = _cache.find(key);
    if (it == _cache.end()) return std::nullopt;
    return it->second;
}

int Storage::_toInt(const std::string& text) {
    // Leading digits with an optional sign, as the C library reads them, but
    // saturating instead of overflowing.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int Storage::read(const std::string& key, int defaultValue) {
    auto value = _read(key);
    return value && value->isInteger ? _toInt(value->text) : defaultValue;
}

std::string Storage::read(const std::string& key, const std::string& defaultValue) {
    auto value = _read(key);
    return value && !value->isInteger ? value->text : defaultValue;
}

// --- Writing ---------------------------------------------------------------------------

void Storage::write(const std::string& key, int value) { _write(key, StorageValue{true, intToString(value)}); }

void Storage::write(const std::string& key, const std::string& value) { _write(key, StorageValue{false, value}); }

void Storage::_write(const std::string& key, const StorageValue& value) {
    _cache[key] = value;
    // The text is made and encrypted here, so that the writer thread needs
    // nothing of the file utility; the disk is the writer's alone.
    std::string text = serialize(_cache);
    if (dynamic_cast<FileUtilsCrypt*>(eng::FileUtils::getInstance())) {
        const std::vector<std::uint8_t> cipher = FileUtilsCrypt::encrypted(text);
        text.assign(cipher.begin(), cipher.end());
    }
    writer().submit({_filename + ".x", std::move(text)});
    deliverNotices();
}

// --- The file format ---------------------------------------------------------------------

namespace {

void appendEntry(std::string& out, const std::string& key, const Storage::StorageValue& value) {
    out += key;
    out += '=';
    if (value.isInteger) {
        out += value.text;
    } else {
        out += '"';
        for (char c : value.text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '\n';
}

bool isKeyByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

std::string Storage::serialize(const Table& table) {
    std::string out;
    std::size_t size = 0;
    for (const auto& [key, value] : table) size += key.size() + value.text.size() + 4;
    out.reserve(size + size / 8);
    for (const auto& [key, value] : table) appendEntry(out, key, value);
    return out;
}

std::string Storage::serializeSorted(const Table& table) {
    std::vector<const Table::value_type*> entries;
    for (const auto& entry : table) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* entry : entries) appendEntry(out, entry->first, entry->second);
    return out;
}

Storage::Table Storage::parse(const std::string& text) {
    Table table;
    std::string key, value;
    std::string* target = &key;
    bool inQuotes = false, escape = false, quoted = false;
    auto store = [&] {
        table[key] = StorageValue{!quoted, value};
        key.clear();
        value.clear();
        target = &key;
        inQuotes = escape = quoted = false;
    };
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (inQuotes) {
            if (escape) {
                *target += ch;
                escape = false;
            } else if (c == '\\') {
                escape = true;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                *target += ch;
            }
        } else if (c == '\n') {
            store();
        } else if (c == '=') {
            target = &value;
        } else if (c == '"') {
            inQuotes = quoted = true;
        } else if (isKeyByte(c)) {
            *target += ch;
        }
    }
    if (!key.empty()) store();
    return table;
}

bool Storage::hasEntries(const Table& table) {
    return std::any_of(table.begin(), table.end(), [](const auto& entry) { return !entry.first.empty(); });
}

} // namespace kel
