// velmora-soundc: the sound and text steps of the asset build.
//
//   velmora-soundc compile RECIPE OUTDIR DURATIONS
//       renders every sound of a recipe into OUTDIR/<name>.ogg and writes
//       their durations ("name;milliseconds" lines) to DURATIONS
//   velmora-soundc metadata OUT DURATIONS...
//       merges duration lists into the game's sounds/metadata.csv
//   velmora-soundc check-locale LOCALE STAMP
//       checks the locale table and touches STAMP when it is fine
//   velmora-soundc stats FILE.ogg...
//       prints length, peak and RMS level of encoded sounds
//
// Faults are printed as "file:line: message"; the exit status is then 1
// and nothing was written.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assetc/sound/Build.h"
#include "tools/assetc/sound/FileIo.h"
#include "tools/assetc/sound/Locale.h"
#include "tools/assetc/sound/Mix.h"
#include "tools/assetc/sound/Ogg.h"

using namespace assetc::sound;

namespace {

int usage() {
    std::fprintf(stderr, "usage: velmora-soundc compile RECIPE OUTDIR DURATIONS\n"
                         "       velmora-soundc metadata OUT DURATIONS...\n"
                         "       velmora-soundc check-locale LOCALE STAMP\n"
                         "       velmora-soundc stats FILE.ogg...\n");
    return 2;
}

int report(const Diagnostic& d) {
    std::fprintf(stderr, "%s\n", d.text().c_str());
    return 1;
}

int stats(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& f : files) {
        const auto bytes = readFile(f);
        const auto audio = bytes ? decodeOgg(*bytes) : std::nullopt;
        if (!audio) {
            std::fprintf(stderr, "%s: cannot decode\n", f.c_str());
            status = 1;
            continue;
        }
        std::printf("%-60s %8.3f s  %d ch  peak %6.1f dB  rms %6.1f dB\n", f.c_str(), audio->seconds(), audio->channels,
                    20.0 * std::log10(std::max(peakOf(*audio), 1e-9)),
                    20.0 * std::log10(std::max(rmsOf(*audio), 1e-9)));
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    Diagnostic error;
    if (command == "compile" && args.size() == 3) {
        return compileRecipeFile(args[0], args[1], args[2], error) ? 0 : report(error);
    }
    if (command == "metadata" && args.size() >= 2) {
        return writeMetadata({args.begin() + 1, args.end()}, args[0], error) ? 0 : report(error);
    }
    if (command == "check-locale" && args.size() == 2) {
        const auto text = readFile(args[0]);
        if (!text) {
            return report(Diagnostic{args[0], 0, "cannot read the locale table"});
        }
        const std::vector<Diagnostic> faults = checkLocale(*text, args[0]);
        for (const Diagnostic& d : faults) {
            report(d);
        }
        if (!faults.empty()) {
            return 1;
        }
        std::string why;
        if (!writeFileAtomically(args[1], "ok\n", why)) {
            return report(Diagnostic{args[1], 0, why});
        }
        return 0;
    }
    if (command == "stats" && !args.empty()) {
        return stats(args);
    }
    return usage();
}
