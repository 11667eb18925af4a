#pragma once
// The shell's answer to "openAppInStore" and "openUrl": opens web addresses
// with the desktop's opener, `xdg-open`, started directly with an argument
// vector (no shell, no text put together into a command).
//
// Only web links (services/WebLink.h: http:// and https:// addresses with a
// host, no control characters or blanks, at most 4096 bytes) are opened.
// The opener runs with the shell's environment less every VELMORA_* variable
// (the storage key among them). A headless run opens nothing and only
// records the request. Every request is recorded with its outcome, refusals
// also reported on stderr.
//
// Handlers run on the platform thread; requests() may be read from any thread.

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace shell {

class DesktopPlatform;

class LinkOpener {
public:
    static constexpr const char* OPENER = "xdg-open";

    enum class Outcome { OPENED, RECORDED, REFUSED, FAILED };
    struct Request {
        std::string function; // "openAppInStore" or "openUrl"
        std::string url;
        Outcome outcome;
    };

    // `launch`: start the opener (false: headless, only record). `storeUrl`:
    // the address of the game's store page.
    LinkOpener(bool launch, std::string storeUrl);
    ~LinkOpener();
    LinkOpener(const LinkOpener&) = delete;
    LinkOpener& operator=(const LinkOpener&) = delete;

    void registerWith(DesktopPlatform& platform);

    // Whether the address may be opened: a web link.
    static bool isOpenable(const std::string& url);
    // The entries of an environment ("NAME=value") that the opener gets.
    static std::vector<std::string> openerEnvironment(char** environment);

    std::vector<Request> requests() const;

    // What the handlers do (platform thread).
    void open(const std::string& function, const std::string& url);

private:
    bool _spawn(const std::string& url);
    void _reap();

    const bool _launch;
    const std::string _storeUrl;
    mutable std::mutex _mutex;
    std::vector<Request> _requests;
    std::vector<pid_t> _children; // openers not yet waited for
};

} // namespace shell
