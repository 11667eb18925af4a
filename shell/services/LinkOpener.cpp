/*
 * Checks addresses, starts the opener for the accepted ones and records what became of each
 * request. Both handlers end in open, so the store address passes the same check as one sent by
 * the game. The mutex guards the request list and the child processes, and open, _spawn and _reap
 * each take it themselves, so none of them may be called with it held.
 */
#include "shell/services/LinkOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "engine/base/Log.h"
#include "services/Json.h"
#include "services/WebLink.h"
#include "shell/DesktopPlatform.h"

extern char** environ;

namespace shell {

LinkOpener::LinkOpener(bool launch, std::string storeUrl) : _launch(launch), _storeUrl(std::move(storeUrl)) {}

LinkOpener::~LinkOpener() {
    // Openers that are still running are left to finish on their own; the
    // ones that ended are collected.
    _reap();
}

bool LinkOpener::isOpenable(const std::string& url) { return isWebLink(url); }

std::vector<std::string> LinkOpener::openerEnvironment(char** environment) {
    // The opener and the browser it starts get nothing of the game's own
    // settings: the storage key above all.
    std::vector<std::string> kept;
    for (char** entry = environment; entry && *entry; ++entry) {
        // Compares the 8 characters of the prefix, underscore included: "VELMORA_A=1" is dropped,
        // while "VELMORA=1" and "PATH=/usr/bin" are kept.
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
    // Locked only now, because _spawn takes the same mutex and would deadlock if it were already
    // held.
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.push_back({function, url, outcome});
}

bool LinkOpener::_spawn(const std::string& url) {
    // Collects openers that ended since the last start, so finished processes do not pile up over
    // a long session.
    _reap();
    // The address is one argument of its own: nothing in it is interpreted.
    std::string program = OPENER;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // envp points into these strings, so the vector must stay alive and unchanged until
    // posix_spawnp returns.
    std::vector<std::string> environment = openerEnvironment(environ);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the opener and returns the error number directly instead of setting errno.
    // Success means the process was started, not that a page was shown.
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
    // With WNOHANG, waitpid returns 0 while the child runs, its pid once collected and -1 if it
    // cannot be waited for; the last two both remove it from the list.
    std::erase_if(_children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

std::vector<LinkOpener::Request> LinkOpener::requests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

} // namespace shell
