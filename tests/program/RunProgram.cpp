/*
 * Runs the built programs through the shell and hands their output and files back as plain text
 * for the tests to search. The helpers share no state but the environment, which names the build
 * folder.
 */
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#include "support/TestEnv.h"

namespace program_test {

Result runProgram(const std::string& arguments) {
    const std::string command = binaryDir() + "/velmora " + arguments + " 2>&1";
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // Reading to the end first keeps the program from blocking on a full pipe or losing its
    // output.
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The temporary stream closes with the statement, so a program started next reads the whole text.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string binaryDir() {
    const char* bin = std::getenv("VELMORA_BINARY_DIR");
    return bin ? bin : ".";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string dataDirWithSave(const std::string& name, const std::string& entries) {
    const std::string dir = testing_support::tempDir(name);
    std::ofstream(dir + "plain.txt") << entries << "\n";
    const std::string command =
        binaryDir() + "/velmora-save encrypt " + dir + "plain.txt " + dir + "com.velmora.game.gmdat.x";
    // A failure is recorded, but the folder is still returned.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

std::map<int, double> distancesByFrame(const std::string& stats) {
    std::map<int, double> result;
    // A line needs both fields, frame first: "frame":660,"distance":12.5 gives 660 -> 12.5. Others
    // are skipped, and a repeated frame keeps its last distance.
    static const std::regex line("\"frame\":([0-9]+),.*\"distance\":([0-9.]+)");
    std::istringstream in(stats);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) result[std::stoi(m[1])] = std::stod(m[2]);
    }
    return result;
}

} // namespace program_test
