// One write of the key-value store for a table of 40 entries: build the text,
// encrypt it and replace the file (temporary file, flush to the disk,
// rename). The parts are measured alone too, so the share of the disk shows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/AtomicFile.h"
#include "core/FileUtilsCrypt.h"
#include "core/Xxtea.h"
#include "engine/io/FileUtils.h"
#include "kel/Storage.h"

namespace {

std::string benchDir() {
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path dir = std::filesystem::path(base && *base ? base : "/tmp") / "velmora-bench-storage";
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

// A store like the player's: upgrade levels, counters, flags, quests and a
// few strings; 40 entries.
void fillStore() {
    const std::string dir = benchDir();
    std::filesystem::remove(dir + "com.velmora.bench.gmdat.x");
    FileUtilsCrypt::setInstanceAsSharedInstance();
    eng::FileUtils::getInstance()->setWritablePath(dir);
    kel::Storage::init("com.velmora.bench");
    for (int i = 0; i < 34; ++i) kel::Storage::write("integer_entry_" + std::to_string(i), 1000 + 37 * i);
    for (int i = 0; i < 5; ++i) kel::Storage::write("string_entry_" + std::to_string(i), "high_jump");
    kel::Storage::write("tutorials", "11111111");
}

kel::Storage::Table table40() {
    kel::Storage::Table table;
    for (int i = 0; i < 34; ++i) table["integer_entry_" + std::to_string(i)] = {true, std::to_string(1000 + 37 * i)};
    for (int i = 0; i < 6; ++i) table["string_entry_" + std::to_string(i)] = {false, "high_jump"};
    return table;
}

void BM_StorageWrite40(benchmark::State& state) {
    fillStore();
    int value = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        kel::Storage::write("integer_entry_7", ++value);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The median of the single writes, beside the mean that the library reports.
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2), seconds.end());
    state.counters["write_median_us"] = seconds[seconds.size() / 2] * 1e6;
}
BENCHMARK(BM_StorageWrite40)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StorageText40(benchmark::State& state) {
    const auto table = table40();
    for (auto _ : state) benchmark::DoNotOptimize(kel::Storage::serialize(table));
}
BENCHMARK(BM_StorageText40)->Unit(benchmark::kMicrosecond);

void BM_StorageEncrypt40(benchmark::State& state) {
    const std::string text = kel::Storage::serialize(table40());
    const auto key = Xxtea::fileKey();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Xxtea::encrypt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), key));
    }
}
BENCHMARK(BM_StorageEncrypt40)->Unit(benchmark::kMicrosecond);

void BM_StorageReplaceFile(benchmark::State& state) {
    const std::string path = benchDir() + "replace.bin";
    const std::string bytes(kel::Storage::serialize(table40()).size() + 4, 'x');
    for (auto _ : state) AtomicFile::write(path, bytes.data(), bytes.size());
}
BENCHMARK(BM_StorageReplaceFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
