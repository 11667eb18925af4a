#pragma once
// The toolkit's low-level channel to the platform shell: one outgoing call,
// one incoming entry and a table of incoming handlers. The game's facade
// (services/) builds the messages and registers the handlers.
//
// A message is a pair of strings: a function name and a parameter (a JSON
// object text or empty). Incoming messages are always handled on the main
// thread, in the order they arrived, after the scheduler's update of the frame
// in which they are taken from the queue.

#include <functional>
#include <map>
#include <string>

namespace kel {

class PlatformBridge {
public:
    using Handler = std::function<void(const std::string& parameter)>;

    // Hands the pair to the platform shell's implementation; nothing is sent
    // when the shell has none. Main thread.
    static void callToPlatform(const std::string& function, const std::string& parameter);

    // Any thread (the shell's native entry ends here): copies both strings into
    // a task on the engine's main-thread queue. When the task runs, the handler
    // registered for the function at that time gets the parameter; a name
    // without a handler is ignored.
    static void callToGame(const std::string& function, const std::string& parameter);

    // Main thread: inserts or replaces the handler for the name. The first
    // registration also makes this channel the engine's native entry.
    static void registerToGameCallback(const std::string& function, Handler handler);
    // Main thread: forgets the handler for the name.
    static void unregisterToGameCallback(const std::string& function);

private:
    static void _runToGame(const std::string& function, const std::string& parameter);

    static std::map<std::string, Handler> _toGameCallbacks;
};

} // namespace kel
