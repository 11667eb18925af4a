#include "core/FileUtilsCrypt.h"

#include "core/AtomicFile.h"
#include "core/Xxtea.h"
#include "engine/base/Log.h"

void FileUtilsCrypt::setInstanceAsSharedInstance() {
    auto instance = std::make_unique<FileUtilsCrypt>();
    if (instance->init()) eng::FileUtils::setInstance(std::move(instance));
}

bool FileUtilsCrypt::_isFileEncrypted(const std::string& path) {
    return path.size() >= 2 && path.compare(path.size() - 2, 2, ".x") == 0;
}

bool FileUtilsCrypt::isFileExistInternal(const std::string& path) const {
    if (eng::FileUtils::isFileExistInternal(path)) return true;
    return !_isFileEncrypted(path) && eng::FileUtils::isFileExistInternal(path + ".x");
}

std::string FileUtilsCrypt::_plainPath(const std::string& filename) const {
    if (filename.empty()) return {};
    // Resolved without the ".x" rule above: a search path that holds only the
    // encrypted twin must not shadow a plain file in a later search path.
    if (isAbsolutePath(filename)) return eng::FileUtils::isFileExistInternal(filename) ? filename : std::string();
    for (const std::string& dir : getSearchPaths()) {
        std::string candidate = dir + filename;
        if (eng::FileUtils::isFileExistInternal(candidate)) return candidate;
    }
    if (getSearchPaths().empty() && eng::FileUtils::isFileExistInternal(filename)) return filename;
    return {};
}

eng::Data FileUtilsCrypt::getDataFromFile(const std::string& filename) const {
    if (filename.empty()) return {};
    // The plain file first; a plain name falls back to its encrypted twin.
    bool encrypted = _isFileEncrypted(filename);
    std::string path = _plainPath(filename);
    if (path.empty() && !encrypted) {
        path = _plainPath(filename + ".x");
        encrypted = true;
    }
    if (path.empty()) {
        eng::logOnce(filename, "missing file");
        return {};
    }
    eng::Data data = readFile(path, filename);
    // Named once: a damaged file otherwise shows only as missing texts. The
    // other cause is a key setting other than the one the file was written
    // or the assets were built with.
    if (encrypted && !_decryptData(data)) {
        const std::string what = std::string("cannot decrypt (damaged, or encrypted with another key than ") +
                                 Xxtea::KEY_VARIABLE + " gives now), read as empty";
        eng::logOnce(filename, what.c_str());
    }
    return data;
}

std::string FileUtilsCrypt::getStringFromFile(const std::string& filename) const {
    // Exactly the (decrypted) bytes: a zero byte inside does not end the text.
    return getDataFromFile(filename).toString();
}

bool FileUtilsCrypt::writeDataToFile(const std::string& path, eng::Data& data, bool encrypt) const {
    AtomicFile file(encrypt ? path + ".x" : path);
    if (!file.open()) return false;
    if (encrypt) _encryptData(data);
    return file.commit(data.getBytes(), data.getSize());
}

bool FileUtilsCrypt::writeStringToFile(const std::string& path, const std::string& text, bool encrypt) const {
    if (encrypt) {
        eng::Data buffer(text.data(), text.size());
        return writeDataToFile(path, buffer, true);
    }
    return AtomicFile::write(path, text.data(), text.size());
}

std::vector<std::uint8_t> FileUtilsCrypt::encrypted(const std::string& text) {
    if (text.empty()) return {};
    return Xxtea::encrypt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), Xxtea::fileKey());
}

void FileUtilsCrypt::_encryptData(eng::Data& data) {
    if (data.getSize() == 0) return;
    data.fastSet(Xxtea::encrypt(data.bytes(), Xxtea::fileKey()));
}

bool FileUtilsCrypt::_decryptData(eng::Data& data) {
    if (data.getSize() == 0) return true;
    auto plain = Xxtea::decrypt(data.bytes(), Xxtea::fileKey());
    if (!plain) {
        data.clear();
        return false;
    }
    data.fastSet(std::move(*plain));
    return true;
}
