#pragma once
// The reporter of the benchmarks that compare peers over alternating rounds
// (registered as "<family>/round:<n>", so that a change in the machine's load
// hits every peer alike): per family, one figure per round, compared by their
// medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RoundsReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        std::vector<double> itemsPerSecond;                    // rounds that counted items
        std::vector<double> wallPerIteration, cpuPerIteration; // seconds
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            Figures& figures = families[name.substr(0, name.find("/round:"))];
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end()) figures.itemsPerSecond.push_back(items->second);
            if (run.iterations > 0) {
                const double n = static_cast<double>(run.iterations);
                figures.wallPerIteration.push_back(run.real_accumulated_time / n);
                figures.cpuPerIteration.push_back(run.cpu_accumulated_time / n);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The upper median; 0 for no figures.
    static double median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, Figures> families;
};
