// The console table of Google Benchmark, plus each benchmark's measurements for a summary printed after
// it. A benchmark that runs repeatedly counts with its median, so that a ratio of two benchmarks taken on
// a busy machine is not decided by one slow run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvale::benchmarks {

class MeasuringReporter : public benchmark::ConsoleReporter {
public:
    using Summary = std::function<void(const MeasuringReporter&)>;

    explicit MeasuringReporter(Summary summary) : summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            Measured& measured = measured_[{run.run_name.function_name, run.run_name.args}];
            if (measured.fromMedian && !median)
                continue;
            measured.fromMedian = median;
            measured.realTime = run.GetAdjustedRealTime();
            measured.counters.clear();
            for (const auto& [name, counter] : run.counters)
                measured.counters[name] = counter.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (summary_)
            summary_(*this);
    }

    /// Real time per iteration, in the benchmark's unit, of function `name` with `args` ("" without).
    std::optional<double> time(const std::string& name, const std::string& args = {}) const {
        const auto it = measured_.find({name, args});
        return it == measured_.end() ? std::nullopt : std::optional<double>(it->second.realTime);
    }

    std::optional<double> counter(const std::string& name, const std::string& args,
                                  const std::string& counterName) const {
        const auto it = measured_.find({name, args});
        if (it == measured_.end())
            return std::nullopt;
        const auto found = it->second.counters.find(counterName);
        return found == it->second.counters.end() ? std::nullopt : std::optional<double>(found->second);
    }

    /// The argument texts with which function `name` ran, in order.
    std::vector<std::string> argsOf(const std::string& name) const {
        std::vector<std::string> args;
        for (const auto& [key, measured] : measured_)
            if (key.first == name)
                args.push_back(key.second);
        return args;
    }

private:
    struct Measured {
        double realTime = 0;
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };

    Summary summary_;
    std::map<std::pair<std::string, std::string>, Measured> measured_;
};

enum class Order { asRegistered, interleaved };

/// Runs the benchmarks the command line selects and prints `summary` after the table. With
/// `Order::interleaved` the repetitions of different benchmarks run in random interleaved order, so that
/// two benchmarks compared by a ratio share the machine's slow and fast phases; a flag given on the command
/// line still decides.
inline int runBenchmarks(int argc, char** argv, MeasuringReporter::Summary summary, Order order) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments{argv[0]};
    if (order == Order::interleaved)
        arguments.push_back(interleave);
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    MeasuringReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace corvale::benchmarks
