#pragma once
// The desktop end of the platform channel, in place of the phone shell's
// activity: the game's outgoing calls arrive here, are handled one by one on a
// thread of the shell, and answers go back through the native entry from that
// thread, just as the phone's shell answers from its own thread.
//
// Services register one handler per outgoing function name. A call without a
// handler is dropped (and reported once). Handlers run on the platform thread
// and may only answer through the reply they get, post more work to that
// thread, or use their own thread-safe state.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace shell {

class DesktopPlatform {
public:
    // Sends a message to the game (the native entry); platform thread.
    using Reply = std::function<void(const std::string& function, const std::string& parameter)>;
    using Handler = std::function<void(const std::string& parameter, const Reply& reply)>;

    DesktopPlatform();
    // Uninstalls (if installed), finishes the calls already queued and joins
    // the thread.
    ~DesktopPlatform();
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // Becomes the engine's platform implementation (main thread).
    void install();
    void uninstall();

    // Any thread; replaces an earlier handler of the name.
    void registerHandler(const std::string& function, Handler handler);
    // Runs a task on the platform thread (notifications the shell sends on
    // its own, such as an ad that finished loading).
    void post(std::function<void()> task);
    // Blocks until every call queued so far has been handled (tests).
    void waitUntilIdle();

    // The thread handlers run on.
    std::thread::id getThreadId() const { return _thread.get_id(); }

private:
    void _enqueue(std::function<void()> task);
    void _handle(const std::string& function, const std::string& parameter);
    void _run();

    std::mutex _mutex;
    std::condition_variable _wake, _idle;
    std::deque<std::function<void()>> _queue;
    std::map<std::string, Handler> _handlers;
    bool _busy = false;
    bool _stopping = false;
    bool _installed = false;
    std::thread _thread;
};

} // namespace shell
