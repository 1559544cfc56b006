// The whole export of sample backups written by the sample-backup tool's generator: one of 200 chats,
// 100,000 messages and 5,000 media files of 20 KB, and one of 500 media files of 4 MB (2 GB), each plain
// and encrypted (with a tiny key-derivation count, so the export is measured, not the unlock).
//
// - BM_Export: a whole export into an empty destination, with the time of each phase and the peak
//   resident memory as counters.
// - BM_CopyBaseline: the same files copied to the same folders one after another with open,
//   copy_file_range and close (plain), or decrypted one after another with a plain read, AES-CBC and write
//   loop over one reused buffer (encrypted): what the export's copy phase is compared with.
// - BM_SecondExport: an export into a destination that already holds everything.
// - BM_LoadChatDatabase: loading the same chat database alone, for the peak memory the export is held to.
//
//   ExportBenchmark [--sample-folder DIR]   (DIR keeps the generated backups between runs)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Backup/ManifestStore.hpp"
#include "Backup/OpenedBackup.hpp"
#include "BackupCryptoC.h"
#include "BenchmarkSupport.hpp"
#include "Chats/ChatStorageReader.hpp"
#include "Chats/FileNaming.hpp"
#include "Export/ExportRun.hpp"
#include "MeasuringReporter.hpp"
#include "SampleBackupFixture.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"

namespace fs = std::filesystem;
using namespace corvale;

namespace {

// Times complete exports of generated backups and sets them against plain copying, a repeated
// export and loading the chat database alone. Each benchmark turns its two arguments into a
// Variant, has ensureSample provide that backup, and works in a scratch folder of its own next to
// it. Preparation happens before the loop or while timing is paused. Results travel as times and
// named counters to printSummary, which matches the benchmarks by their argument text, so counter
// and argument names have to stay the same on both sides.
const std::string kPassword = "benchmark";

fs::path& sampleFolder() {
    static fs::path folder;
    return folder;
}

struct Variant {
    bool large = false;
    bool encrypted = false;
};

// The order of the two ranges has to match ArgsProduct and ArgNames in variants(): large first,
// then encrypted.
Variant variantOf(const benchmark::State& state) { return {state.range(0) != 0, state.range(1) != 0}; }

std::string nameOf(Variant v) {
    return std::string(v.large ? "large" : "small") + (v.encrypted ? "-encrypted" : "-plain");
}

fs::path backupFolder(Variant v) { return sampleFolder() / nameOf(v); }
// The suffix keeps the benchmarks out of one another's output, as interleaved repetitions of the
// same variant share the sample folder. The small plain export goes to small-plain-export.
fs::path scratchFolder(Variant v, const char* what) { return sampleFolder() / (nameOf(v) + "-" + what); }
std::optional<std::string> passwordOf(Variant v) {
    return v.encrypted ? std::optional(kPassword) : std::nullopt;
}

void ensureSample(Variant v) {
    const fs::path folder = backupFolder(v);
    // Manifest.db stands for a usable sample; a folder without it is removed and written again.
    if (fs::exists(folder / "Manifest.db"))
        return;
    fs::remove_all(folder);
    testing::SampleBackupScale scale;
    scale.password = passwordOf(v);
    scale.iterations = 10;
    // The large sample is heavy in bytes, 500 files of 4,194,304 bytes or about 2 GB. The small
    // one is heavy in files and messages, with 5,000 files of 20,480 bytes making only about 100
    // MB.
    scale.files = v.large ? 500 : 5'000;
    scale.fileSize = v.large ? 4 << 20 : 20 << 10;
    scale.messages = v.large ? 10'000 : 100'000;
    scale.chats = v.large ? 50 : 200;
    std::fprintf(stderr, "writing the %s sample backup...\n", nameOf(v).c_str());
    testing::SampleBackupFixture::write(folder, scale);
}

using benchmarks::peakResidentMB;
using benchmarks::resetPeakResident;

// Builds a new ExportRun for each call and reads its phase times after run() has finished. Failed
// files are reported on stderr but do not stop the benchmark, so a time printed beside such a
// message covers an incomplete export.
ExportPhaseTimes exportOnce(Variant v, const fs::path& destination, ExportSummary* summary = nullptr) {
    ExportRun run(Exporter("UTC", "en_US"), backupFolder(v), destination, ExportOptions::default_(),
                  passwordOf(v), {}, {});
    const ExportSummary result = run.run();
    if (result.failedCount != 0)
        std::fprintf(stderr, "%s: %lld files failed\n", nameOf(v).c_str(),
                     static_cast<long long>(result.failedCount));
    if (summary)
        *summary = result;
    return run.phaseTimes();
}

// Phase times are in seconds and become milliseconds here, the unit the benchmarks report in, so
// that printSummary can divide copy_ms by the baseline's time directly.
void setPhases(benchmark::State& state, const ExportPhaseTimes& t) {
    state.counters["open_ms"] = t.open * 1e3;
    state.counters["chats_ms"] = t.readChats * 1e3;
    state.counters["plan_ms"] = t.plan * 1e3;
    state.counters["copy_ms"] = t.copy * 1e3;
    state.counters["transcripts_ms"] = t.transcripts * 1e3;
    state.counters["archive_ms"] = t.archive * 1e3;
}

void BM_Export(benchmark::State& state) {
    const Variant v = variantOf(state);
    ensureSample(v);
    const fs::path destination = scratchFolder(v, "export");
    ExportPhaseTimes times;
    double peak = 0;
    ExportSummary summary;
    for (auto _ : state) {
        // Clearing the old destination is not part of an export, so it happens off the clock, as
        // do the sync and the peak reset.
        state.PauseTiming();
        fs::remove_all(destination);
        // What the last run wrote is written back first, so that no run pays for another's.
        ::sync();
        // Reset right before the export, so that a higher peak from an earlier benchmark in the
        // same process is not taken for this one's.
        resetPeakResident();
        state.ResumeTiming();
        times = exportOnce(v, destination, &summary);
        state.PauseTiming();
        peak = std::max(peak, peakResidentMB());
        state.ResumeTiming();
    }
    setPhases(state, times);
    state.counters["peak_MB"] = peak;
    state.counters["copied"] = static_cast<double>(summary.copiedCount);
    fs::remove_all(destination);
}

void BM_SecondExport(benchmark::State& state) {
    const Variant v = variantOf(state);
    ensureSample(v);
    const fs::path destination = scratchFolder(v, "again");
    fs::remove_all(destination);
    // This untimed first export fills the destination; the loop then measures exports that find
    // everything in place.
    exportOnce(v, destination);
    ExportPhaseTimes times;
    ExportSummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        ::sync();
        state.ResumeTiming();
        times = exportOnce(v, destination, &summary);
    }
    const double total =
        times.open + times.readChats + times.plan + times.copy + times.transcripts + times.archive;
    setPhases(state, times);
    state.counters["copied"] = static_cast<double>(summary.copiedCount);
    // With phases of 200 ms before transcripts, 200 ms for transcripts and 100 ms for the archive,
    // the share is (500 - 200 - 100) / 500 = 0.4. A total of zero gives 0 instead of a division by
    // zero.
    state.counters["outside_share"] = total > 0 ? (total - times.transcripts - times.archive) / total : 0;
    fs::remove_all(destination);
}

// One file of the baseline: where it is, where it goes, and its key when encrypted.
struct BaselineFile {
    fs::path source;
    fs::path dest;
    // Stays empty unless the backup has an unlocker and the file carries a key.
    SecretBytes key;
    std::optional<std::int64_t> size;
};

// The sample opened, with its file index; cleaned up when released.
struct OpenedSample {
    // Must be declared before manifest: members are initialised in declaration order, and loading
    // the manifest already uses opened.
    std::unique_ptr<OpenedBackup> opened;
    ManifestStore manifest;
    explicit OpenedSample(Variant v)
        : opened(OpenedBackup::open(backupFolder(v), passwordOf(v))),
          manifest(ManifestStore::load(backupFolder(v), opened->manifestDatabaseURL(),
                                       opened->usesTemporaryManifest())) {}
    ~OpenedSample() { opened->cleanup(); }
};

// Resolves sources, destinations and keys up front, so that the timed loop does nothing but copy
// or decrypt. The opened backup is cleaned up on return; the entries hold what the loop needs.
std::vector<BaselineFile> baselineFiles(Variant v, const fs::path& root) {
    const OpenedSample sample(v);
    const OpenedBackup* opened = sample.opened.get();
    const ManifestStore& manifest = sample.manifest;
    std::vector<BaselineFile> files;
    for (const ManifestFile& file : manifest.media) {
        // One folder per chat of the path, as the export makes them.
        const fs::path folder =
            root / FileNaming::sanitizeFolderName(FileNaming::chatJID(file.relativePath).value_or("Unknown"));
        // Created here, outside the timing; a folder that already exists from an earlier file of
        // the same chat is no error.
        fs::create_directories(folder);
        // Dereferenced without a check, so storedFileURL has to yield a path for each media file
        // of the sample.
        BaselineFile entry{*OpenedBackup::storedFileURL(backupFolder(v), file.fileID),
                           folder / PathText::lastPathComponent(file.relativePath),
                           {},
                           file.plaintextSize};
        if (opened->unlocker() && file.encryptionKey)
            entry.key = opened->unlocker()->keyBag.unwrapPersistentKey(*file.encryptionKey);
        files.push_back(std::move(entry));
    }
    return files;
}

void copyPlain(const BaselineFile& file) {
    const int in = ::open(file.source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(file.dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Null offsets make both file positions advance, so each call continues where the last one
    // stopped. A call asks for at most 1 GiB, and the loop ends when 0 signals the end of the file
    // or a negative result an error.
    while (::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) > 0) {
    }
    ::close(in);
    ::close(out);
}

// Decrypts chunk by chunk into plain, which must be 16 bytes larger than buffer, and cuts the
// output to the file's known size. Both buffers belong to the caller and are reused from file to
// file, so allocation is not measured.
void decryptPlain(const BaselineFile& file, std::vector<std::uint8_t>& buffer,
                  std::vector<std::uint8_t>& plain) {
    const int in = ::open(file.source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(file.dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::array<std::uint8_t, 16> iv{};
    // Without a known size the limit is so high that nothing is cut.
    std::int64_t left = file.size.value_or(INT64_MAX);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        const std::size_t whole = static_cast<std::size_t>(got) / 16 * 16;
        // Goes in as the capacity of plain and comes back as the number of bytes produced.
        std::size_t written = plain.size();
        cvl_aes256_cbc_crypt(file.key.data(), file.key.size(), iv.data(), buffer.data(), whole, plain.data(),
                             &written, 0, 0);
        // CBC chains blocks through the ciphertext, so the last encrypted block of this chunk is
        // the initialisation vector of the next. It can still be read from buffer because the
        // output goes to plain.
        std::memcpy(iv.data(), buffer.data() + whole - 16, 16);
        // Drops what lies beyond the file's size, such as padding: with 20,480 bytes left and
        // 20,496 produced, 20,480 are written and left becomes 0.
        const auto take =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(written)));
        if (::write(out, plain.data(), take) < 0)
            break;
        left -= static_cast<std::int64_t>(take);
    }
    ::close(in);
    ::close(out);
}

void BM_CopyBaseline(benchmark::State& state) {
    const Variant v = variantOf(state);
    ensureSample(v);
    const fs::path root = scratchFolder(v, "baseline");
    fs::remove_all(root);
    const std::vector<BaselineFile> files = baselineFiles(v, root);
    std::vector<std::uint8_t> buffer(1 << 20), plain((1 << 20) + 16);
    for (auto _ : state) {
        state.PauseTiming();
        // Removing the copies makes each iteration create its files anew, as an export into an
        // empty destination does; the sync matches the one in BM_Export.
        for (const BaselineFile& file : files)
            ::unlink(file.dest.c_str());
        ::sync();
        state.ResumeTiming();
        for (const BaselineFile& file : files)
            v.encrypted ? decryptPlain(file, buffer, plain) : copyPlain(file);
    }
    state.counters["files"] = static_cast<double>(files.size());
    fs::remove_all(root);
}

void BM_LoadChatDatabase(benchmark::State& state) {
    const Variant v = variantOf(state);
    ensureSample(v);
    const fs::path folder = scratchFolder(v, "chats");
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // The inner scope releases the opened backup and its file index before the loop, leaving
        // only the extracted database to measure.
        const OpenedSample sample(v);
        sample.opened->materialize(*sample.manifest.chatStorage, folder / "ChatStorage.sqlite");
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakResident();
        state.ResumeTiming();
        // Held by pointer so that the peak is read while the snapshot is alive and the snapshot is
        // then freed with the clock stopped.
        auto snapshot =
            std::make_unique<ChatStorageSnapshot>(ChatStorageReader::load(folder / "ChatStorage.sqlite"));
        state.PauseTiming();
        peak = std::max(peak, peakResidentMB());
        snapshot.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    fs::remove_all(folder);
}

void variants(benchmark::internal::Benchmark* b) {
    // The product gives four runs, and the names produce argument texts such as
    // large:1/encrypted:0, which printSummary searches for encrypted:1.
    b->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"large", "encrypted"})->Unit(benchmark::kMillisecond);
    b->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Export)->Apply(variants);
BENCHMARK(BM_CopyBaseline)->Apply(variants);
BENCHMARK(BM_SecondExport)->Apply(variants);
BENCHMARK(BM_LoadChatDatabase)->Apply(variants);

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    // BM_Export sets the list of variants, so nothing is printed if it was filtered out. The other
    // results are optional, and a line whose values are missing is skipped.
    for (const std::string& variant : reporter.argsOf("BM_Export")) {
        const auto exported = reporter.time("BM_Export", variant);
        const auto copy = reporter.counter("BM_Export", variant, "copy_ms");
        const auto baseline = reporter.time("BM_CopyBaseline", variant);
        const auto peak = reporter.counter("BM_Export", variant, "peak_MB");
        const auto loadPeak = reporter.counter("BM_LoadChatDatabase", variant, "peak_MB");
        const auto second = reporter.time("BM_SecondExport", variant);
        const auto share = reporter.counter("BM_SecondExport", variant, "outside_share");
        const bool encrypted = variant.find("encrypted:1") != std::string::npos;
        std::printf("%s:\n", variant.c_str());
        if (exported)
            std::printf(
                "  whole export %.0f ms (open %.0f, read chats %.0f, plan %.0f, copy %.0f, transcripts %.0f, "
                "archive %.0f)\n",
                *exported, reporter.counter("BM_Export", variant, "open_ms").value_or(0),
                reporter.counter("BM_Export", variant, "chats_ms").value_or(0),
                reporter.counter("BM_Export", variant, "plan_ms").value_or(0), copy.value_or(0),
                reporter.counter("BM_Export", variant, "transcripts_ms").value_or(0),
                reporter.counter("BM_Export", variant, "archive_ms").value_or(0));
        // A copy phase of 400 ms against a baseline of 1,000 ms prints 0.40x, within both targets.
        if (copy && baseline && *baseline > 0)
            std::printf("  copy phase/baseline: %.2fx (target at most %.1fx)\n", *copy / *baseline,
                        encrypted ? 0.5 : 0.8);
        if (peak && loadPeak && *loadPeak > 0)
            std::printf("  peak memory %.0f MB, chat database alone %.0f MB: %.2fx (target at most 1.5x)\n",
                        *peak, *loadPeak, *peak / *loadPeak);
        if (second && share)
            std::printf("  second export %.0f ms, %.0f%% of it outside transcripts and archive\n", *second,
                        *share * 100);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Nothing else in this program assigns sampleFolder(), so the path is handed over here to be
    // settled before the benchmarks use it.
    return benchmarks::runWithSampleFolder(argc, argv, sampleFolder(), "Corvale-export-benchmark-",
                                           printSummary, benchmarks::Order::interleaved);
}
