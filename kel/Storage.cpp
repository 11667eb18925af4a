#include "kel/Storage.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/AtomicFile.h"
#include "core/FileUtilsCrypt.h"
#include "engine/io/FileUtils.h"
#include "kel/StringUtils.h"

namespace kel {

std::string Storage::_packageName;
std::string Storage::_filename;
Storage::Table Storage::_cache;
bool Storage::_keepFileAside = false;

void Storage::init(const std::string& packageName) {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    _packageName = packageName;
    _filename = files->getWritablePath() + packageName + ".gmdat";
    _cache.clear();
    _keepFileAside = false;
    const std::string path = _filename + ".x";
    // A first start has no file; asking for it would only report it missing.
    if (!files->isFileExist(path)) return;
    _cache = parse(files->getStringFromFile(path));
    if (!hasEntries(_cache)) {
        // Nothing of the player's is in it: start from the defaults.
        _cache.clear();
        _keepFileAside = true;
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
    _writeFile(serialize(_cache));
}

bool Storage::_writeFile(const std::string& text) {
    const std::string path = _filename + ".x";
    if (_keepFileAside) {
        // Until the damaged file is safely aside it is not replaced.
        if (eng::FileUtils::getInstance()->isFileExist(path) && AtomicFile::moveAside(path, DAMAGED_SUFFIX).empty())
            return false;
        _keepFileAside = false;
    }
    if (auto* crypt = dynamic_cast<FileUtilsCrypt*>(eng::FileUtils::getInstance()))
        return crypt->writeStringToFile(_filename, text, true);
    return AtomicFile::write(path, text.data(), text.size());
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
