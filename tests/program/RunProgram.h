#pragma once
// Runs the built program (build/velmora) as a user would, through the shell.

#include <string>

namespace program_test {

struct Result {
    int exitCode;       // -1 when it did not exit normally
    std::string output; // stdout and stderr
};

// `arguments` are appended to the program's path as they are.
Result runProgram(const std::string& arguments);

// Files the programs read (scripts) and write (dumps, statistics).
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

} // namespace program_test
