// assetc: compiles the asset sources (assets/) into the tree the game reads.
//
//   assetc --source DIR --output DIR [--cache DIR] [--stamp FILE] [--jobs N] [--verbose]
//   assetc --preview ASSET_DIR OUT_DIR
//   assetc --key-stamp FILE   (a file that changes with the game's file key)
//
// Exit status 0 on success; 1 with a message naming the file on bad input.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "engine/base/Log.h"
#include "tools/assetc/Build.h"
#include "tools/assetc/Output.h"
#include "tools/assetc/Preview.h"

int main(int argc, char** argv) {
    assetc::Context context;
    std::string stamp;
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "assetc: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--source") context.sourceDir = value();
        else if (arg == "--output") context.outputDir = value();
        else if (arg == "--cache") context.cacheDir = value();
        else if (arg == "--stamp") stamp = value();
        else if (arg == "--jobs") jobs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--verbose") verbose = true;
        else if (arg == "--key-stamp") {
            const std::string file = value();
            if (assetc::updateKeyStamp(file)) return 0;
            std::fprintf(stderr, "assetc: cannot write %s\n", file.c_str());
            return 1;
        } else if (arg == "--preview") {
            const std::string assets = value();
            const std::string out = value();
            eng::setLogEnabled(true);
            return assetc::writeContactSheets(assets, out) ? 0 : 1;
        } else {
            std::fprintf(stderr,
                         "usage: assetc --source DIR --output DIR [--cache DIR] [--stamp FILE] [--jobs N] [--verbose]\n"
                         "       assetc --preview ASSET_DIR OUT_DIR\n"
                         "       assetc --key-stamp FILE\n");
            return 2;
        }
    }
    if (context.sourceDir.empty() || context.outputDir.empty()) {
        std::fprintf(stderr, "assetc: --source and --output are required\n");
        return 2;
    }
    if (context.cacheDir.empty()) context.cacheDir = context.outputDir / ".assetc";

    std::vector<assetc::Job> planned;
    try {
        assetc::loadContext(context);
        planned = assetc::planJobs(context);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assetc: error: %s\n", error.what());
        return 1;
    }
    if (!assetc::runJobs(context, planned, jobs, verbose)) return 1;
    if (!stamp.empty()) std::ofstream(stamp, std::ios::trunc) << "ok\n";
    return 0;
}
