#pragma once
// Runs the built program (build/velmora) as a user would, through the shell.

#include <map>
#include <string>

namespace program_test {

struct Result {
    int exitCode;       // -1 when it did not exit normally
    std::string output; // stdout and stderr
};

// `arguments` are appended to the program's path as they are.
Result runProgram(const std::string& arguments);

// Files the programs read (scripts) and write (dumps, statistics); a file
// that cannot be read reads as empty.
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
// The build folder with the program and the save tool.
std::string binaryDir();
// A fresh data folder `name` whose save holds `entries` (lines in the
// store's text form, such as tutorials="11111111"), written with the save
// tool; ends in "/".
std::string dataDirWithSave(const std::string& name, const std::string& entries);
// The distance of each line of a --stats file, by its frame.
std::map<int, double> distancesByFrame(const std::string& stats);

} // namespace program_test
