#pragma once
// Runs a shell command line as the tests' programs are started, and quotes
// words for it.

#include <string>

namespace testing_support {

struct CommandResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string output; // stdout and stderr, in the order written
};

// Runs `command` with /bin/sh, its standard error joined to its output.
CommandResult runCommand(const std::string& command);

// `text` as one word for /bin/sh (single quotes; a quote inside survives).
std::string shellQuoted(const std::string& text);

} // namespace testing_support
