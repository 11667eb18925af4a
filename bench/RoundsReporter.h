#pragma once
// The reporter of the benchmarks that compare peers over alternating rounds
// (registered as "<family>/round:<n>", so that a change in the machine's load
// hits every peer alike): per family, one figure per round, compared by their
// medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

class RoundsReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        std::vector<double> itemsPerSecond;                    // rounds that counted items
        std::vector<double> wallPerIteration, cpuPerIteration; // seconds
        std::vector<double> threadCpuPerIteration;             // seconds, rounds that counted it
    };

    // The calling thread's CPU time in seconds. A round that sets the counter
    // "thread_cpu" to the difference of two readings reports the CPU time of
    // its own thread alone, without the threads it hands work to.
    static double threadCpuSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            Figures& figures = families[name.substr(0, name.find("/round:"))];
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end()) figures.itemsPerSecond.push_back(items->second);
            auto threadCpu = run.counters.find("thread_cpu");
            if (run.iterations > 0) {
                const double n = static_cast<double>(run.iterations);
                figures.wallPerIteration.push_back(run.real_accumulated_time / n);
                figures.cpuPerIteration.push_back(run.cpu_accumulated_time / n);
                if (threadCpu != run.counters.end()) figures.threadCpuPerIteration.push_back(threadCpu->second / n);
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
