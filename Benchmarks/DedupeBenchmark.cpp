// A dry run of the duplicate-folder pass over an export of 2,000 chat folders and 200,000 files, 100 of
// the folders being older identifier-named copies of archived chats' folders, against a bare baseline that
// lists the same chat folders and reads every entry's metadata, which is the least the pass must do. The
// tree is written once into a temporary folder (its files hold a few bytes each).
//
//   DedupeBenchmark [--sample-folder DIR]   (DIR keeps the generated tree between runs)

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ArchiveDataFixture.hpp"
#include "BenchmarkSupport.hpp"
#include "Export/ExportDeduper.hpp"
#include "MeasuringReporter.hpp"
#include "Support/FileSystem.hpp"

namespace fs = std::filesystem;
using namespace corvale;

namespace {

constexpr int archivedChats = 1'900;
constexpr int legacyCopies = 100;
constexpr int filesPerFolder = 100;

fs::path& sampleFolder() {
    static fs::path folder;
    return folder;
}

fs::path contentRoot() { return sampleFolder() / "export" / "messages"; }

std::string chatFolder(int chat) {
    char name[32];
    std::snprintf(name, sizeof name, "Chat %04d", chat);
    return name;
}

void writeSized(const fs::path& path, std::size_t size) {
    static const std::string bytes(64, 'x');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

void writeFolder(const fs::path& folder, int chat) {
    fs::create_directories(folder);
    for (int i = 0; i < filesPerFolder; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2024-01-%02d_%06d_IMG_%04d.jpg", 1 + i % 28, chat * 100 + i, i);
        writeSized(folder / name, static_cast<std::size_t>(1 + (chat + i) % 60));
    }
}

void ensureSample() {
    const fs::path content = contentRoot();
    if (fs::exists(content / "_viewer" / "data" / "chats.js"))
        return;
    fs::remove_all(sampleFolder() / "export");
    std::fprintf(stderr, "writing an export of %d chat folders...\n", archivedChats + legacyCopies);
    std::vector<testing::ArchiveDataChat> chats;
    for (int chat = 0; chat < archivedChats; ++chat) {
        writeFolder(content / chatFolder(chat), chat);
        chats.push_back({"49151" + std::to_string(10'000'000 + chat) + "@s.whatsapp.net", chatFolder(chat),
                         "chat-" + std::to_string(chat) + ".js"});
    }
    for (int copy = 0; copy < legacyCopies; ++copy)
        writeFolder(content / ("49151" + std::to_string(10'000'000 + copy * 19) + "@s.whatsapp.net"),
                    copy * 19);
    testing::writeArchiveData(content, chats);
}

void BM_DryRun(benchmark::State& state) {
    ensureSample();
    for (auto _ : state) {
        const DedupeSummary summary = ExportDeduper::run(sampleFolder() / "export", false);
        benchmark::DoNotOptimize(summary.pairs.data());
        state.counters["pairs"] = static_cast<double>(summary.pairs.size());
    }
}

// Lists the content root and every folder in it, and reads each entry's metadata.
void BM_Baseline(benchmark::State& state) {
    ensureSample();
    for (auto _ : state) {
        std::int64_t bytes = 0;
        const std::int64_t files = benchmarks::listAndStatChatFolders(contentRoot(), bytes);
        benchmark::DoNotOptimize(bytes);
        state.counters["files"] = static_cast<double>(files);
    }
}

void variants(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_DryRun)->Apply(variants);
BENCHMARK(BM_Baseline)->Apply(variants);

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    const auto dryRun = reporter.time("BM_DryRun"), baseline = reporter.time("BM_Baseline");
    if (dryRun && baseline && *baseline > 0)
        std::printf("dry run/baseline: %.2fx (target at most 2x)\n", *dryRun / *baseline);
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runWithSampleFolder(argc, argv, sampleFolder(), "Corvale-dedupe-benchmark-",
                                           printSummary, benchmarks::Order::interleaved);
}
