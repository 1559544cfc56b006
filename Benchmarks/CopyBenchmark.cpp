// The export's copy step against the bare work in the same run. Two shapes of media: 5,000 files of 20 KB
// (spread over 50 chat folders) and 500 files of 4 MB (over 10), each stored plain and encrypted. The step
// runs through MediaCopyPool (with 1 and with 4 workers); the baseline copies the same files into the same
// folders one after another: open, copy_file_range, close for plain files; a plain read, AES-CBC through
// the shims and a write over one reused buffer for encrypted ones. Every run writes new files into empty
// folders, as a first export does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Backup/BackupCrypto.hpp"
#include "BackupCryptoC.h"
#include "Export/MediaCopier.hpp"
#include "KeyBagFixture.hpp"
#include "MeasuringReporter.hpp"
#include "TempDir.hpp"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

const Bytes key = corvale::testing::KeyBagFixture::sampleKey(19);

struct Shape {
    const char* name;
    std::size_t files;
    std::size_t size;
    std::size_t folders;
};

constexpr Shape small{"small", 5'000, 20'000, 50};
constexpr Shape large{"large", 500, 4'000'000, 10};

corvale::testing::TempDir& root() {
    static corvale::testing::TempDir dir("lorewick-copy-bench-");
    return dir;
}

struct Sources {
    std::vector<fs::path> paths;
    std::vector<fs::path> targets;
    std::vector<fs::path> folders;
};

// The stored files of one shape, plain or encrypted, written once; and where each one goes.
const Sources& sources(const Shape& shape, bool encrypted) {
    static std::map<std::pair<std::string, bool>, Sources> made;
    const auto found = made.find({shape.name, encrypted});
    if (found != made.end())
        return found->second;
    Sources s;
    const fs::path from = root() / (std::string(shape.name) + (encrypted ? "-encrypted" : "-plain"));
    const fs::path out = root() / (std::string(shape.name) + "-out");
    fs::create_directories(from);
    Bytes content(shape.size);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
    for (std::size_t f = 0; f < shape.folders; ++f)
        s.folders.push_back(out / ("Chat " + std::to_string(f)));
    for (std::size_t n = 0; n < shape.files; ++n) {
        content[0] = static_cast<std::uint8_t>(n);
        content[1] = static_cast<std::uint8_t>(n >> 8);
        const Bytes stored = encrypted ? corvale::testing::KeyBagFixture::encrypt(key, content) : content;
        s.paths.push_back(from / std::to_string(n));
        corvale::testing::writeFile(s.paths.back(), std::string(stored.begin(), stored.end()));
        s.targets.push_back(s.folders[n % shape.folders] / ("IMG-" + std::to_string(n) + ".jpg"));
    }
    return made.emplace(std::make_pair(std::string(shape.name), encrypted), std::move(s)).first->second;
}

// Also flushes what the last run wrote, so that no run pays for the write-back of another.
void emptyFolders(const Sources& s) {
    fs::remove_all(s.folders.front().parent_path());
    for (const fs::path& folder : s.folders)
        fs::create_directories(folder);
    ::sync();
}

const Shape& shapeOf(const benchmark::State& state) { return state.range(1) ? large : small; }

void BM_CopyPool(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    const Shape& shape = shapeOf(state);
    const Sources& s = sources(shape, encrypted);
    std::vector<MediaCopyJob> jobs(s.paths.size());
    for (std::size_t n = 0; n < jobs.size(); ++n) {
        jobs[n].source = s.paths[n];
        jobs[n].dest = s.targets[n];
        if (encrypted) {
            jobs[n].fileKey = SecretBytes(key.begin(), key.end());
            jobs[n].plaintextSize = static_cast<std::int64_t>(shape.size);
        }
        jobs[n].modificationDate = Date{1'600'000'000.0 + static_cast<double>(n)};
    }
    std::size_t failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolders(s);
        state.ResumeTiming();
        MediaCopyPool pool(static_cast<std::size_t>(state.range(2)));
        for (const MediaCopyJob& job : jobs)
            pool.submit(job);
        for (std::size_t n = 0; n < jobs.size(); ++n) {
            std::optional<MediaCopyResult> result;
            while (!(result = pool.next(std::chrono::milliseconds(100)))) {
            }
            failed += result->outcome != MediaCopyOutcome::copied;
        }
    }
    if (failed != 0)
        state.SkipWithError("some copies failed");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(shape.files * shape.size));
}

// One copy after another on the caller's thread, unnamed or named: what each file costs without the pool.
void BM_CopySequential(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    const Shape& shape = shapeOf(state);
    const Sources& s = sources(shape, encrypted);
    MediaCopyTuning tuning;
    tuning.allowUnnamed = state.range(2) != 0;
    const std::atomic<bool> stop{false};
    std::size_t failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolders(s);
        state.ResumeTiming();
        for (std::size_t n = 0; n < s.paths.size(); ++n) {
            MediaCopyJob job;
            job.source = s.paths[n];
            job.dest = s.targets[n];
            if (encrypted) {
                job.fileKey = SecretBytes(key.begin(), key.end());
                job.plaintextSize = static_cast<std::int64_t>(shape.size);
            }
            job.modificationDate = Date{1'600'000'000.0 + static_cast<double>(n)};
            failed += MediaCopier::copy(job, stop, tuning).outcome != MediaCopyOutcome::copied;
        }
    }
    if (failed != 0)
        state.SkipWithError("some copies failed");
}
BENCHMARK(BM_CopySequential)
    ->ArgNames({"encrypted", "large", "unnamed"})
    ->Args({0, 0, 1})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

// open, copy_file_range until the end, close: what `cp` does for each file.
void copyPlain(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    while (::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
    }
    ::close(out);
    ::close(in);
}

// A plain read, decryption and write loop over buffers reused from file to file; the padding comes off the
// last piece.
class BaselineDecryptor {
public:
    BaselineDecryptor() : in_(std::size_t{1} << 20), out_(in_.size()) {}

    void decrypt(const fs::path& from, const fs::path& to) {
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        struct stat info {};
        ::fstat(in, &info);
        std::array<std::uint8_t, 16> iv{};
        off_t left = info.st_size;
        for (ssize_t got; (got = ::read(in, in_.data(), in_.size())) > 0;) {
            std::size_t written = out_.size();
            cvl_aes256_cbc_crypt(key.data(), key.size(), iv.data(), in_.data(), static_cast<std::size_t>(got),
                                 out_.data(), &written, 0, 0);
            std::copy(in_.begin() + got - 16, in_.begin() + got, iv.begin());
            if ((left -= got) == 0)
                written -= out_[written - 1];
            if (::write(out, out_.data(), written) < 0)
                break;
        }
        ::close(out);
        ::close(in);
    }

private:
    std::vector<std::uint8_t> in_, out_;
};

void BM_CopyBaseline(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    const Shape& shape = shapeOf(state);
    const Sources& s = sources(shape, encrypted);
    BaselineDecryptor decryptor;
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolders(s);
        state.ResumeTiming();
        for (std::size_t n = 0; n < s.paths.size(); ++n) {
            if (encrypted)
                decryptor.decrypt(s.paths[n], s.targets[n]);
            else
                copyPlain(s.paths[n], s.targets[n]);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(shape.files * shape.size));
}

// The small files run with one worker too, which shows what each file costs the pool; the large ones, 2 GB a
// run, only as the export runs them and fewer times.
void shapes(benchmark::internal::Benchmark* b, int isLarge, bool pool) {
    if (pool)
        b->ArgNames({"encrypted", "large", "workers"});
    else
        b->ArgNames({"encrypted", "large"});
    for (const int encrypted : {0, 1}) {
        if (!pool)
            b->Args({encrypted, isLarge});
        else if (isLarge)
            b->Args({encrypted, isLarge, 4});
        else
            b->Args({encrypted, isLarge, 1})->Args({encrypted, isLarge, 4});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(isLarge ? 3 : 5);
}

BENCHMARK(BM_CopyPool)->Apply([](benchmark::internal::Benchmark* b) { shapes(b, 0, true); });
BENCHMARK(BM_CopyPool)->Apply([](benchmark::internal::Benchmark* b) { shapes(b, 1, true); });
BENCHMARK(BM_CopyBaseline)->Apply([](benchmark::internal::Benchmark* b) { shapes(b, 0, false); });
BENCHMARK(BM_CopyBaseline)->Apply([](benchmark::internal::Benchmark* b) { shapes(b, 1, false); });

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    for (const int encrypted : {0, 1})
        for (const int isLarge : {0, 1}) {
            const std::string shape =
                "encrypted:" + std::to_string(encrypted) + "/large:" + std::to_string(isLarge);
            const Shape& sized = isLarge ? large : small;
            const auto baseline = reporter.time("BM_CopyBaseline", shape);
            for (const int workers : {1, 4}) {
                const auto pool = reporter.time("BM_CopyPool", shape + "/workers:" + std::to_string(workers));
                if (!pool || !baseline)
                    continue;
                std::printf(
                    "%zu files of %zu bytes, %s, %d worker%s: %.0f ms, baseline %.0f ms, ratio %.2f%s\n",
                    sized.files, sized.size, encrypted ? "encrypted" : "plain", workers,
                    workers == 1 ? "" : "s", *pool, *baseline, *pool / *baseline,
                    workers == 4 ? (encrypted ? " (target at most 0.5)" : " (target at most 0.8)") : "");
            }
        }
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::interleaved);
}
