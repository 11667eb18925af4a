// The desktop program: parses the options and runs the game (or a demo).

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "shell/Options.h"
#include "shell/Runner.h"
#include "shell/demo/EngineDemo.h"
#include "shell/demo/UiDemo.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = shell::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "velmora: %s\n%s", error.c_str(), shell::usageText().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(shell::usageText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::fputs(shell::versionText().c_str(), stdout);
        return 0;
    }
    if (!options->demo.empty() && options->demo != "engine" && options->demo != "ui") {
        std::fprintf(stderr, "velmora: unknown demo '%s'\n%s", options->demo.c_str(), shell::usageText().c_str());
        return 2;
    }
    shell::Runner runner(*options);
    if (options->demo == "engine") {
        shell::EngineDemo demo;
        return runner.run(demo);
    }
    if (options->demo == "ui") {
        shell::UiDemo demo;
        return runner.run(demo);
    }
    // Declared after the runner, the delegate goes first at the end: the
    // caches it clears may hold engine objects that need the application.
    AppDelegate game;
    return runner.run(game);
}
