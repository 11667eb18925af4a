#pragma once
// File access: reading assets through a search path, existence tests, the
// writable directory and writing files.
//
// Reads and existence tests are virtual so that a subclass can read some files
// differently (the game installs one that decrypts "name.x" files). A missing
// or unreadable file reads as empty and is reported once on stderr with its
// name. Reads are safe from any thread; changing the search paths or the shared
// instance is main-thread only and happens at start-up.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/io/Data.h"

namespace eng {

class FileUtils {
public:
    // The shared file utility; a plain one is made on first use.
    static FileUtils* getInstance();
    // Installs a replacement (it must be initialised). Returns the old one's
    // search paths and writable path to the new one.
    static void setInstance(std::unique_ptr<FileUtils> instance);
    static void destroyInstance();

    FileUtils();
    virtual ~FileUtils();
    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    // Prepares the utility; true on success.
    virtual bool init();

    // --- Reading ---------------------------------------------------------------
    // Whole file by name (resolved with fullPathForFilename) or by absolute path.
    virtual Data getDataFromFile(const std::string& filename) const;
    virtual std::string getStringFromFile(const std::string& filename) const;
    // A plist dictionary (see writeValueMapToFile for the format); empty when
    // the file is missing or malformed.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    static ValueMap parseValueMap(const std::string& text, const std::string& nameForMessages);

    // --- Existence and paths ----------------------------------------------------
    // True when the file is found by name in a search path or by absolute path.
    bool isFileExist(const std::string& filename) const;
    // The same test without the virtual existence hook: only files stored
    // under exactly this name count.
    bool isPlainFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    // The absolute path of a file: absolute names as they are, else the first
    // search path that holds it; the name unchanged when none does.
    std::string fullPathForFilename(const std::string& filename) const;
    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

    // The directory the game may write to, ending in "/". Created on demand.
    std::string getWritablePath() const { return _writablePath; }
    void setWritablePath(const std::string& path);

    // --- Writing ----------------------------------------------------------------
    // Write whole files (paths are used as given). False on failure.
    virtual bool writeStringToFile(const std::string& text, const std::string& fullPath) const;
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath) const;
    bool writeValueMapToFile(const ValueMap& map, const std::string& fullPath) const;
    static std::string serializeValueMap(const ValueMap& map);
    bool removeFile(const std::string& fullPath) const;
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) const;
    bool createDirectory(const std::string& path) const;
    long getFileSize(const std::string& filename) const;

protected:
    // Existence test of one candidate path (no search-path resolution).
    virtual bool isFileExistInternal(const std::string& path) const;
    // The engine's own reader: the bytes of the file at an absolute path.
    Data readFile(const std::string& fullPath, const std::string& nameForMessages) const;

private:
    std::string _resolve(const std::string& filename, bool plainOnly) const;

    std::vector<std::string> _searchPaths;
    std::string _writablePath;
};

} // namespace eng
