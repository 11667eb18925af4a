#pragma once
// The seam between the game and the platform shell: one outgoing call and one
// native entry, each carrying a pair of strings (a function name and its
// parameter, a JSON object text or empty).
//
// Outgoing: the shell installs its implementation of the platform's static
// method (setPlatformImplementation); callToPlatform hands each pair to it. On
// the desktop the implementation queues the pair for a thread of the shell.
//
// Incoming: the shell calls nativeCallToGame from any thread. It copies both
// strings and gives them to the entry the game installed (setGameEntry), which
// queues them for the main thread (the game's toolkit does that with
// Scheduler::performInMainThread). The application must exist while shell
// threads call the native entry. Nothing else is shared between the threads.

#include <functional>
#include <string>
#include <string_view>

namespace eng {

class PlatformChannel {
public:
    using PlatformImplementation = std::function<void(const std::string& function, const std::string& parameter)>;
    // Called on the caller's thread with copies of both strings; must be
    // thread-safe and may only queue work (no scene graph, no engine calls
    // beyond Scheduler::performInMainThread).
    using GameEntry = void (*)(const std::string& function, const std::string& parameter);

    // --- Outgoing (main thread) --------------------------------------------------------
    // Installs the shell's implementation, replacing the last one; an empty one
    // uninstalls it.
    static void setPlatformImplementation(PlatformImplementation implementation);
    static bool hasPlatformImplementation();
    // Hands the pair to the implementation. False, and nothing is sent, when
    // the shell installed none.
    static bool callToPlatform(const std::string& function, const std::string& parameter);

    // --- Incoming -------------------------------------------------------------------------
    // Installs the game's entry (main thread, before shell threads send);
    // null uninstalls it.
    static void setGameEntry(GameEntry entry);
    // The native entry: any thread. Copies both strings and hands them to the
    // game's entry; without one the message is dropped.
    static void nativeCallToGame(std::string_view function, std::string_view parameter);
};

} // namespace eng
