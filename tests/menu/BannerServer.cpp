/*
 * Runs the Python banner server as a child process for the lifetime of one object. The constructor
 * spawns it with its output on a pipe and blocks until the server has printed its address.
 * Requests come back another way, through the log file named on the command line. A failed start
 * throws nothing and leaves the address empty, so callers check that first.
 */
#include "BannerServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestEnv.h"

extern char** environ;

namespace menu_test {

namespace {
// Numbers the log directories, so that two servers in one run do not share a log.
int serverCount = 0;
}

BannerServer::BannerServer(const std::vector<std::string>& arguments) {
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    const std::string script = std::string(source ? source : ".") + "/tools/banner-server/banner_server.py";
    _log = testing_support::tempDir("banner-server-" + std::to_string(serverCount++)) + "requests.txt";
    std::vector<std::string> args{"python3", script, "--port", "0", "--log", _log};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawnp(&_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent's write end is closed, read() returns 0 if the child exits early, which ends
    // the loop below.
    close(out[1]);
    if (spawned != 0) {
        _pid = -1;
        close(out[0]);
        return;
    }
    // The first line says where it listens; thirty seconds at most (a busy
    // machine starts the interpreter slowly).
    std::string line;
    pollfd ready{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 30000) > 0) {
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const std::string marker = "listening on ";
    const auto at = line.find(marker);
    // With the marker at 0 and 13 characters long, the address runs from 13 up to the line break.
    if (at != std::string::npos) _url = line.substr(at + marker.size(), line.find('\n') - at - marker.size());
}

BannerServer::~BannerServer() {
    // kill() with -1 would signal every process it may reach, so a failed start has to stop here.
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
}

std::vector<std::string> BannerServer::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(_log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace menu_test
