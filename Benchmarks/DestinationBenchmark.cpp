// Indexing a content root of 2,000 chat folders holding 200,000 files and planning 200,000 copy requests
// against it (half of them already present, a tenth lying in leftover folders that an older export named
// after the chat's identifier, the rest new), against a bare baseline that lists the same folders and
// stats every entry, which is the least any look at the destination must do. The tree is written once
// into a temporary folder (its files hold a few bytes each).
//
//   DestinationBenchmark [--sample-folder DIR]   (DIR keeps the generated tree between runs)

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BenchmarkSupport.hpp"
#include "Chats/ChatStorageSnapshot.hpp"
#include "Export/DestinationIndex.hpp"
#include "Export/ExportPlanner.hpp"
#include "MeasuringReporter.hpp"
#include "Support/FileSystem.hpp"

namespace fs = std::filesystem;
using namespace corvale;

namespace {

// Measures how long indexing an export destination and planning copies against it takes, relative
// to a plain listing of the same tree. main settles the sample folder first, because the tree's
// paths derive from it; ensureSample then writes the tree unless a finished one is there. Tree and
// requests share the same naming and size functions, so a request for a present file agrees with
// the file on disk. The times go to the reporter, and printSummary turns them into ratios.
constexpr int chatCount = 1'800;
constexpr int leftoverCount = 200; // chats 0 to 199 also have an older identifier-named folder
constexpr int filesPerFolder = 100;
constexpr int newRequestCount = 80'000;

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

std::string chatJID(int chat) { return "49151" + std::to_string(10'000'000 + chat) + "@s.whatsapp.net"; }

// Chat 3, file 30, kind IMG gives 2024-01-03_000330_IMG_0030.jpg: the day is 1 + 30 % 28 = 3 and
// so stays within 1 to 28. The kind keeps the IMG, OLD and NEW names of one chat apart.
std::string fileName(int chat, int file, const char* kind) {
    char name[64];
    std::snprintf(name, sizeof name, "2024-01-%02d_%06d_%s_%04d.jpg", 1 + file % 28, chat * 100 + file, kind,
                  file);
    return name;
}

// Yields 1 to 60, which fits the 64-byte buffer of writeSized; chat 50, file 15 gives 1 + 65 % 60
// = 6.
std::int64_t fileSize(int chat, int file) { return 1 + (chat + file) % 60; }

// Of each current folder's files, five in nine are selected again by the export: 100,000 in all.
bool isSelectedAgain(int chat, int file) { return (chat * filesPerFolder + file) % 9 < 5; }

// size must not exceed 64, the length of the shared buffer. A short write ends the program just as
// a failed open does, so no benchmark runs on an incomplete tree.
void writeSized(const fs::path& path, std::int64_t size) {
    static const std::string bytes(64, 'x');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), static_cast<std::size_t>(size)) != static_cast<ssize_t>(size)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

void ensureSample() {
    const fs::path content = contentRoot();
    // The marker lies beside the messages folder, not in it, so it is not indexed or listed with
    // the tree.
    const fs::path done = sampleFolder() / "export" / ".complete";
    if (fs::exists(done))
        return;
    fs::remove_all(sampleFolder() / "export");
    std::fprintf(stderr, "writing %d chat folders of %d files...\n", chatCount + leftoverCount,
                 filesPerFolder);
    for (int chat = 0; chat < chatCount; ++chat) {
        fs::create_directories(content / chatFolder(chat));
        for (int file = 0; file < filesPerFolder; ++file)
            writeSized(content / chatFolder(chat) / fileName(chat, file, "IMG"), fileSize(chat, file));
    }
    for (int chat = 0; chat < leftoverCount; ++chat) {
        fs::create_directories(content / chatJID(chat));
        for (int file = 0; file < filesPerFolder; ++file)
            writeSized(content / chatJID(chat) / fileName(chat, file, "OLD"), fileSize(chat, file));
    }
    // Written last, so an interrupted run leaves no marker and the next one removes the partial
    // tree and starts over.
    writeSized(done, 1);
}

struct Workload {
    std::vector<ExportPlanner::Request> requests;
    std::vector<std::string> owners;
    FolderManifest::Folders folders;
    ChatStorageSnapshot snapshot;
};

// Shared by all requests and only compared as a path here: in indexAndPlan, a planned copy with a
// different source counts as moved.
const std::string backupFile = "/backup/ab/abcdef";

ExportPlanner::Request request(int chat, std::string name, std::int64_t size) {
    ExportPlanner::Request r;
    r.source = backupFile;
    // name has to be read here before the next line moves it away.
    r.relativePath = "Message/Media/" + chatJID(chat) + "/" + name;
    r.desiredName = std::move(name);
    r.chatJID = chatJID(chat);
    r.kind = MediaKind::photos;
    r.sourceSize = size;
    return r;
}

// 100,000 requests already present, 20,000 in leftover folders and 80,000 new, mixed chat by chat.
const Workload& workload() {
    static const Workload built = [] {
        Workload w;
        w.requests.reserve(200'000);
        for (int chat = 0; chat < chatCount; ++chat) {
            w.owners.push_back(chatJID(chat));
            w.folders.emplace(chatJID(chat), chatFolder(chat));
            for (int file = 0; file < filesPerFolder; ++file) {
                if (isSelectedAgain(chat, file))
                    w.requests.push_back(request(chat, fileName(chat, file, "IMG"), fileSize(chat, file)));
                if (chat < leftoverCount)
                    w.requests.push_back(request(chat, fileName(chat, file, "OLD"), fileSize(chat, file)));
            }
            // Across the chats, k takes each value from 0 to 79,999 once. Chat 0 takes 0, 1,800
            // and so on up to 79,200, which makes 45 requests; chat 800 gets 44. File numbers
            // start at 1,000, beyond the 0 to 99 used in the tree.
            for (int k = chat; k < newRequestCount; k += chatCount)
                w.requests.push_back(request(chat, fileName(chat, 1'000 + k / chatCount, "NEW"), 7));
        }
        return w;
    }();
    return built;
}

struct Outcome {
    std::int64_t present = 0, moved = 0, copied = 0;
};

Outcome indexAndPlan() {
    const Workload& w = workload();
    // Loaded anew on each call so that its cost is timed; the same index then serves both the
    // leftover search and the plan.
    DestinationIndex index = DestinationIndex::load(contentRoot());
    const auto folderName = [&](const std::string& jid) { return w.folders.at(jid); };
    const auto leftovers =
        ExportPlanner::leftoverFoldersByOwner(w.owners, {}, w.folders, {}, w.snapshot, folderName, index);
    const auto copies = ExportPlanner::plan(w.requests, contentRoot(), folderName, leftovers, index);
    Outcome outcome;
    for (const auto& copy : copies) {
        // Presence is tested first, so a file already in place counts as present whatever its
        // source.
        if (copy.alreadyPresent)
            ++outcome.present;
        else if (copy.source.native() != backupFile)
            ++outcome.moved;
        else
            ++outcome.copied;
    }
    return outcome;
}

void BM_IndexAndPlan(benchmark::State& state) {
    ensureSample();
    // Builds the requests ahead of the loop, which keeps that work out of the measured time.
    workload();
    for (auto _ : state) {
        const Outcome outcome = indexAndPlan();
        state.counters["present"] = static_cast<double>(outcome.present);
        state.counters["moved"] = static_cast<double>(outcome.moved);
        state.counters["copied"] = static_cast<double>(outcome.copied);
    }
}

void BM_IndexOnly(benchmark::State& state) {
    ensureSample();
    for (auto _ : state) {
        const DestinationIndex index = DestinationIndex::load(contentRoot());
        benchmark::DoNotOptimize(index.filesByFolder.size());
    }
}

// Lists the content root and every folder in it, and stats each entry.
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
    // Each repetition is a single iteration, and the reporter keeps the median of the seven for
    // the ratios.
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_IndexAndPlan)->Apply(variants);
BENCHMARK(BM_IndexOnly)->Apply(variants);
BENCHMARK(BM_Baseline)->Apply(variants);

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    const auto baseline = reporter.time("BM_Baseline");
    // Without a baseline, for example when a filter left it out, there is nothing to divide by.
    if (!baseline || *baseline <= 0)
        return;
    if (const auto index = reporter.time("BM_IndexOnly"))
        std::printf("index/baseline: %.2fx\n", *index / *baseline);
    if (const auto both = reporter.time("BM_IndexAndPlan"))
        std::printf("index and plan/baseline: %.2fx (target at most 2x)\n", *both / *baseline);
}

} // namespace

int main(int argc, char** argv) {
    // The deleter runs only once a pointer is set below, which happens for a temporary folder and
    // not for one named on the command line, so a named folder survives.
    std::unique_ptr<fs::path, void (*)(fs::path*)> owned(nullptr, [](fs::path* p) {
        fs::remove_all(*p);
        delete p;
    });
    // The bound i + 1 < argc ensures that a value follows the flag; a trailing --sample-folder is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--sample-folder")
            sampleFolder() = argv[i + 1];
    if (sampleFolder().empty()) {
        sampleFolder() = FileSystem::makeTemporaryFolder("Corvale-destination-benchmark-");
        owned.reset(new fs::path(sampleFolder()));
    }
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::interleaved);
}
