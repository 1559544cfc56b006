// Unique names for a folder where thousands of files want the same name, against the bare cost of
// putting that many distinct keys into a hash set. A flat ratio across sizes means linear work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "Chats/FileNaming.hpp"
#include "MeasuringReporter.hpp"

using namespace corvale;

namespace {

void BM_UniquifyEqualNames(benchmark::State& state) {
    const auto count = state.range(0);
    for (auto _ : state) {
        FileNaming::UsedKeys used;
        for (std::int64_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(FileNaming::uniquify("IMG-20230615-WA0001.jpg", used));
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_BaselineDistinctKeys(benchmark::State& state) {
    const auto count = state.range(0);
    std::vector<std::string> names;
    for (std::int64_t i = 1; i <= count; ++i)
        names.push_back("img-20230615-wa0001-" + std::to_string(i) + ".jpg");
    for (auto _ : state) {
        std::unordered_set<std::string> keys;
        for (const auto& name : names)
            benchmark::DoNotOptimize(keys.insert(name));
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_UniquifyEqualNames)->Arg(1000)->Arg(8000);
BENCHMARK(BM_BaselineDistinctKeys)->Arg(1000)->Arg(8000);

// Prints each operation's time over the baseline's of the same size after the usual table.
void printSummary(const benchmarks::MeasuringReporter& reporter) {
    for (const std::string& size : reporter.argsOf("BM_BaselineDistinctKeys")) {
        const auto uniquify = reporter.time("BM_UniquifyEqualNames", size),
                   baseline = reporter.time("BM_BaselineDistinctKeys", size);
        if (uniquify && baseline)
            std::printf("uniquify/baseline at %s names: %.1fx\n", size.c_str(), *uniquify / *baseline);
    }
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::asRegistered);
}
