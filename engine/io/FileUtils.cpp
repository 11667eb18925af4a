/*
 * Turns file names into paths by trying the search paths in order, reads and writes whole files,
 * and converts between plist text and ValueMap. A plist read goes from getValueMapFromFile through
 * getStringFromFile and getDataFromFile to readFile, with _resolve picking the path; a write goes
 * from writeValueMapToFile down to writeDataToFile. The data functions are called virtually, so a
 * subclass that overrides them changes string and plist access too. The shared instance sits in
 * one slot behind a mutex, which does not cover the members of the instance itself.
 */
#include "engine/io/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>

#include <pugixml.hpp>

#include "engine/base/Log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {
// The slot is a function-local static, so it exists as soon as anything asks for it, even during
// static initialisation of other code.
std::unique_ptr<FileUtils>& sharedInstance() {
    static std::unique_ptr<FileUtils> instance;
    return instance;
}
std::mutex INSTANCE_MUTEX;

// Lets callers join directory and name by plain concatenation. An empty path stays empty, since a
// lone "/" would mean the root.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A search path as stored: absolute, so that a full path found through it
// still names the same file when it is read or resolved again.
std::string searchPath(const std::string& path) {
    std::error_code error;
    // An empty path means the current directory. With "/game" as that directory, "" is stored as
    // "/game/" and "res/../img" as "/game/img/". If the absolute path can't be found, the path is
    // kept as given.
    const fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error);
    return withSlash(error ? path : absolute.lexically_normal().string());
}
} // namespace

// The returned pointer stays valid until setInstance or destroyInstance releases the object, so
// don't hold it across either.
FileUtils* FileUtils::getInstance() {
    std::lock_guard<std::mutex> lock(INSTANCE_MUTEX);
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_unique<FileUtils>();
        instance->init();
    }
    return instance.get();
}

void FileUtils::setInstance(std::unique_ptr<FileUtils> instance) {
    std::lock_guard<std::mutex> lock(INSTANCE_MUTEX);
    auto& current = sharedInstance();
    // The paths are copied before the old instance is destroyed, and they replace whatever the new
    // one had set. Passing null just empties the slot; the next getInstance then makes a plain
    // FileUtils.
    if (current && instance) {
        instance->_searchPaths = current->_searchPaths;
        instance->_writablePath = current->_writablePath;
    }
    current = std::move(instance);
}

void FileUtils::destroyInstance() {
    std::lock_guard<std::mutex> lock(INSTANCE_MUTEX);
    sharedInstance().reset();
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::init() { return true; }

// --- Paths ---------------------------------------------------------------------------

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    for (const auto& path : paths) _searchPaths.push_back(searchPath(path));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    const std::string p = searchPath(path);
    if (front) _searchPaths.insert(_searchPaths.begin(), p);
    else _searchPaths.push_back(p);
}

void FileUtils::setWritablePath(const std::string& path) { _writablePath = withSlash(path); }

// The error_code overload doesn't throw: a path that is missing or can't be examined counts as no
// file. Directories don't count either.
bool FileUtils::isFileExistInternal(const std::string& path) const {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The one place where names become paths; it returns an empty string when nothing is found. The
// existence test runs once per candidate, and the first hit wins, so an earlier search path hides
// a file of the same name in a later one.
std::string FileUtils::_resolve(const std::string& filename, bool plainOnly) const {
    if (filename.empty()) return {};
    auto exists = [&](const std::string& path) {
        // The qualified call bypasses virtual dispatch, so a subclass's own idea of existence has
        // no say when plainOnly is set.
        return plainOnly ? FileUtils::isFileExistInternal(path) : isFileExistInternal(path);
    };
    // Search paths are not tried for an absolute name, even when the file is missing.
    if (isAbsolutePath(filename)) return exists(filename) ? filename : std::string();
    for (const auto& dir : _searchPaths) {
        std::string candidate = dir + filename;
        if (exists(candidate)) return candidate;
    }
    // The current directory is consulted only while no search path is set.
    if (_searchPaths.empty() && exists(filename)) return filename;
    return {};
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    std::string resolved = _resolve(filename, false);
    return resolved.empty() ? filename : resolved;
}

bool FileUtils::isFileExist(const std::string& filename) const { return !_resolve(filename, false).empty(); }

bool FileUtils::isPlainFileExist(const std::string& filename) const { return !_resolve(filename, true).empty(); }

// Unlike _resolve, this has no fallback to the current directory: with no search paths, a relative
// name is never found.
bool FileUtils::isDirectoryExist(const std::string& path) const {
    std::error_code error;
    if (isAbsolutePath(path)) return fs::is_directory(path, error);
    for (const auto& dir : _searchPaths) {
        if (fs::is_directory(dir + path, error)) return true;
    }
    return false;
}

// --- Reading -----------------------------------------------------------------------------

Data FileUtils::readFile(const std::string& fullPath, const std::string& nameForMessages) const {
    Data data;
    FILE* file = std::fopen(fullPath.c_str(), "rb");
    if (!file) {
        logOnce(nameForMessages, "missing file");
        return data;
    }
    // The file is read in 64 KiB pieces until fread returns 0, so its size need not be known
    // beforehand.
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Bytes read before the error are dropped, so callers never see a truncated file as a whole
    // one.
    if (failed) {
        logOnce(nameForMessages, "unreadable file");
        return data;
    }
    data.fastSet(std::move(bytes));
    return data;
}

Data FileUtils::getDataFromFile(const std::string& filename) const {
    if (filename.empty()) return {};
    // A name that can't be resolved arrives at readFile unchanged, and the failed open there
    // reports it.
    return readFile(fullPathForFilename(filename), filename);
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    return getDataFromFile(filename).toString();
}

// Returns -1 when the size can't be read, which keeps a missing file apart from an empty one.
long FileUtils::getFileSize(const std::string& filename) const {
    std::error_code error;
    const auto size = fs::file_size(fullPathForFilename(filename), error);
    return error ? -1 : static_cast<long>(size);
}

// --- Writing -----------------------------------------------------------------------------

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) const {
    return writeDataToFile(Data(text.data(), text.size()), fullPath);
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) const {
    // Opening with "wb" truncates an existing file at once, so a write that fails later does not
    // leave the old contents behind.
    FILE* file = std::fopen(fullPath.c_str(), "wb");
    if (!file) return false;
    const std::size_t written = data.getSize() ? std::fwrite(data.getBytes(), 1, data.getSize(), file) : 0;
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here; success
    // needs both the close and the full count.
    const bool closed = std::fclose(file) == 0;
    return closed && written == data.getSize();
}

// False also when there was nothing to remove.
bool FileUtils::removeFile(const std::string& fullPath) const {
    std::error_code error;
    return fs::remove(fullPath, error);
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) const {
    return std::rename(oldFullPath.c_str(), newFullPath.c_str()) == 0;
}

bool FileUtils::createDirectory(const std::string& path) const {
    std::error_code error;
    fs::create_directories(path, error);
    // create_directories returns false for a directory that already exists, so the result comes
    // from looking at the path afterwards.
    return fs::is_directory(path, error);
}

// --- Plists --------------------------------------------------------------------------------
//
// The plist format of our assets: an XML document <plist><dict>…</dict></plist>
// whose dictionaries hold <key> elements each followed by one value element:
// <dict>, <array>, <string>, <integer>, <real>, <true/> or <false/>.

namespace {

// Declared ahead because dictionaries and values parse each other recursively.
Value parseValueNode(const pugi::xml_node& node);

// Walks the children in pairs of key and value. Elements that aren't a key where one is expected
// are skipped, and of duplicate keys the last one wins.
ValueMap parseDict(const pugi::xml_node& dict) {
    ValueMap map;
    for (pugi::xml_node child = dict.first_child(); child; child = child.next_sibling()) {
        if (std::string(child.name()) != "key") continue;
        // Text or comment nodes may stand between the key and its value, so the search goes on to
        // the next element. A key with nothing after it ends the dictionary.
        pugi::xml_node value = child.next_sibling();
        while (value && value.type() != pugi::node_element) value = value.next_sibling();
        if (!value) break;
        map[child.text().as_string()] = parseValueNode(value);
        // Moves past the value, so that the loop goes on with the node behind it.
        child = value;
    }
    return map;
}

// Picks the Value type by element name; an unknown element becomes an empty Value instead of
// failing the whole document. Numbers that don't parse read as 0.
Value parseValueNode(const pugi::xml_node& node) {
    const std::string name = node.name();
    if (name == "dict") return Value(parseDict(node));
    if (name == "array") {
        ValueVector vector;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) vector.push_back(parseValueNode(child));
        }
        return Value(std::move(vector));
    }
    // The contents of <data> and <date> are kept as raw text, without decoding.
    if (name == "string" || name == "data" || name == "date") return Value(std::string(node.text().as_string()));
    if (name == "integer") return Value(node.text().as_int());
    if (name == "real") return Value(node.text().as_double());
    if (name == "true") return Value(true);
    if (name == "false") return Value(false);
    return Value();
}

void writeValue(std::ostringstream& out, const Value& value, int depth);

void indent(std::ostringstream& out, int depth) {
    for (int i = 0; i < depth; ++i) out << "  ";
}

// Escapes text that goes between tags. Quotes need no escaping there; they would in an attribute
// value.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void writeMap(std::ostringstream& out, const ValueMap& map, int depth) {
    // Sorted keys keep written files stable from run to run.
    std::vector<const std::string*> keys;
    // Pointers avoid copying the keys; they stay valid because the map isn't changed while it is
    // written.
    for (const auto& [key, value] : map) keys.push_back(&key);
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    indent(out, depth);
    out << "<dict>\n";
    for (const std::string* key : keys) {
        indent(out, depth + 1);
        out << "<key>" << escapeXml(*key) << "</key>\n";
        writeValue(out, map.at(*key), depth + 1);
    }
    indent(out, depth);
    out << "</dict>\n";
}

// Writes one value with its own indentation and line end; maps and arrays come back here for their
// items, one level deeper.
void writeValue(std::ostringstream& out, const Value& value, int depth) {
    switch (value.getType()) {
    case Value::Type::MAP: writeMap(out, value.asValueMap(), depth); return;
    case Value::Type::VECTOR:
        indent(out, depth);
        out << "<array>\n";
        for (const Value& item : value.asValueVector()) writeValue(out, item, depth + 1);
        indent(out, depth);
        out << "</array>\n";
        return;
    case Value::Type::BOOLEAN:
        indent(out, depth);
        out << (value.asBool() ? "<true/>\n" : "<false/>\n");
        return;
    case Value::Type::INTEGER:
        indent(out, depth);
        out << "<integer>" << value.asInt() << "</integer>\n";
        return;
    case Value::Type::FLOAT: {
        indent(out, depth);
        char buffer[64];
        // Nine significant digits: 0.1 is written as 0.1, not as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.9g", value.asDouble());
        out << "<real>" << buffer << "</real>\n";
        return;
    }
    case Value::Type::STRING:
        indent(out, depth);
        out << "<string>" << escapeXml(value.asString()) << "</string>\n";
        return;
    case Value::Type::NONE: return;
    }
}

} // namespace

ValueMap FileUtils::parseValueMap(const std::string& text, const std::string& nameForMessages) {
    // Returns without a message: a missing file also arrives as empty text, and readFile has
    // already reported it.
    if (text.empty()) return {};
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    if (!result) {
        logOnce(nameForMessages, "malformed plist");
        return {};
    }
    // Takes the dictionary inside <plist>, or a bare <dict> at the top of the document.
    pugi::xml_node dict = document.child("plist").child("dict");
    if (!dict) dict = document.child("dict");
    if (!dict) {
        logOnce(nameForMessages, "plist without a dictionary");
        return {};
    }
    return parseDict(dict);
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    return parseValueMap(getStringFromFile(filename), filename);
}

std::string FileUtils::serializeValueMap(const ValueMap& map) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    writeMap(out, map, 0);
    out << "</plist>\n";
    return out.str();
}

bool FileUtils::writeValueMapToFile(const ValueMap& map, const std::string& fullPath) const {
    return writeStringToFile(serializeValueMap(map), fullPath);
}

} // namespace eng
