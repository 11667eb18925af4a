#include "shell/services/LinkOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>

#include "engine/base/Log.h"
#include "services/Json.h"
#include "shell/DesktopPlatform.h"

extern char** environ;

namespace shell {

LinkOpener::LinkOpener(bool launch, std::string storeUrl) : _launch(launch), _storeUrl(std::move(storeUrl)) {}

LinkOpener::~LinkOpener() {
    // Openers that are still running are left to finish on their own; the
    // ones that ended are collected.
    _reap();
}

bool LinkOpener::isOpenable(const std::string& url) {
    if (url.size() > MAX_URL_LENGTH) return false;
    std::size_t schemeLength = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t n = std::strlen(scheme);
        if (url.size() < n) continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(url[i])) == scheme[i];
        }
        if (same) schemeLength = n;
    }
    if (schemeLength == 0) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return hasHost(url.substr(schemeLength));
}

bool LinkOpener::hasHost(const std::string& rest) {
    // The authority ends at the path, the query or the fragment; the host is
    // what is left of it without the user part and the port.
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        return close != std::string::npos && close > 1;
    }
    return !authority.empty() && authority[0] != ':';
}

std::vector<std::string> LinkOpener::openerEnvironment(char** environment) {
    // The opener and the browser it starts get nothing of the game's own
    // settings: the storage key above all.
    std::vector<std::string> kept;
    for (char** entry = environment; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "VELMORA_", 8) != 0) kept.emplace_back(*entry);
    }
    return kept;
}

void LinkOpener::registerWith(DesktopPlatform& platform) {
    platform.registerHandler("openAppInStore", [this](const std::string&, const DesktopPlatform::Reply&) {
        open("openAppInStore", _storeUrl);
    });
    platform.registerHandler("openUrl", [this](const std::string& parameter, const DesktopPlatform::Reply&) {
        std::string url;
        auto object = json::ObjectReader::parse(parameter);
        if (!object || !object->getString("url", url)) {
            eng::log("openUrl: a parameter without a \"url\" string is refused");
            std::lock_guard<std::mutex> lock(_mutex);
            _requests.push_back({"openUrl", "", Outcome::REFUSED});
            return;
        }
        open("openUrl", url);
    });
}

void LinkOpener::open(const std::string& function, const std::string& url) {
    Outcome outcome;
    if (!isOpenable(url)) {
        // Not echoed: the address may hold control characters.
        eng::log("%s: refused an address that is not a plain http or https link (%zu bytes)", function.c_str(),
                 url.size());
        outcome = Outcome::REFUSED;
    } else if (!_launch) {
        outcome = Outcome::RECORDED;
    } else {
        outcome = _spawn(url) ? Outcome::OPENED : Outcome::FAILED;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.push_back({function, url, outcome});
}

bool LinkOpener::_spawn(const std::string& url) {
    _reap();
    // The address is one argument of its own: nothing in it is interpreted.
    std::string program = OPENER;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    std::vector<std::string> environment = openerEnvironment(environ);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, OPENER, nullptr, nullptr, argv, envp.data());
    if (error != 0) {
        eng::log("cannot start %s: %s", OPENER, std::strerror(error));
        return false;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _children.push_back(pid);
    return true;
}

void LinkOpener::_reap() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::erase_if(_children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

std::vector<LinkOpener::Request> LinkOpener::requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

} // namespace shell
