// Scans a sample backup of 50,000 WhatsApp media files, 300,000 Manifest.db rows and 1,000,000 messages,
// plain and encrypted (with a tiny key-derivation count, so the scan is measured, not the unlock), against
// a bare baseline that only opens the same databases (decrypting them for the encrypted backup with the
// scan's own decryptions) and steps the rows the scan needs. The backups are written once, by the
// sample-backup tool's generator, into a temporary folder.
//
//   ScanBenchmark [--sample-folder DIR]   (DIR keeps the generated backups between runs)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "Backup/BackupCrypto.hpp"
#include "Backup/BackupInspector.hpp"
#include "Backup/BackupUnlocker.hpp"
#include "Backup/ManifestStore.hpp"
#include "Backup/OpenedBackup.hpp"
#include "BenchmarkSupport.hpp"
#include "Export/Exporter.hpp"
#include "MeasuringReporter.hpp"
#include "SampleBackupFixture.hpp"
#include "Support/FileSystem.hpp"

namespace fs = std::filesystem;
using namespace corvale;

namespace {

const std::string kPassword = "benchmark";

fs::path& sampleFolder() {
    static fs::path folder;
    return folder;
}

fs::path backupFolder(bool encrypted) { return sampleFolder() / (encrypted ? "encrypted" : "plain"); }

void ensureSample(bool encrypted) {
    const fs::path folder = backupFolder(encrypted);
    if (fs::exists(folder / "Manifest.db"))
        return;
    fs::remove_all(folder);
    testing::SampleBackupScale scale;
    if (encrypted) {
        scale.password = kPassword;
        scale.iterations = 2;
    }
    scale.files = 50'000;
    scale.fileSize = 256;
    scale.manifestRows = 300'000;
    scale.messages = 1'000'000;
    scale.chats = 2'000;
    std::fprintf(stderr, "writing %s sample backup...\n", encrypted ? "an encrypted" : "a plain");
    testing::SampleBackupFixture::write(folder, scale);
}

// What the baseline needs to find and decrypt the two databases, taken once outside the timing.
struct BaselineInput {
    fs::path manifest;
    std::optional<BackupUnlocker> manifestUnlocker;
    fs::path chatStorage;
    std::optional<std::vector<std::uint8_t>> chatKey;
};

BaselineInput baselineInput(bool encrypted) {
    const fs::path folder = backupFolder(encrypted);
    auto opened = OpenedBackup::open(folder, encrypted ? std::optional(kPassword) : std::nullopt);
    const ManifestStore manifest =
        ManifestStore::load(folder, opened->manifestDatabaseURL(), opened->usesTemporaryManifest());
    BaselineInput input;
    input.manifest = folder / "Manifest.db";
    input.chatStorage = *OpenedBackup::storedFileURL(folder, manifest.chatStorage->fileID);
    if (opened->unlocker()) {
        // The opened backup wipes the Manifest.db key once it has used it; a fresh unlock still holds it.
        input.manifestUnlocker = BackupUnlocker::unlock(folder, kPassword);
        const auto chatKey =
            opened->unlocker()->keyBag.unwrapPersistentKey(*manifest.chatStorage->encryptionKey);
        input.chatKey = std::vector<std::uint8_t>(chatKey.begin(), chatKey.end());
    }
    opened->cleanup();
    return input;
}

// Steps every row of the query, touching each column's value. Parameters are the WhatsApp domain patterns,
// as the index query takes them.
std::int64_t step(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "baseline query failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i) {
        const std::string_view pattern =
            BackupInspector::whatsAppDomainPatterns.at(static_cast<std::size_t>(i - 1));
        sqlite3_bind_text(statement, i, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    }
    std::int64_t sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const void* blob = sqlite3_column_blob(statement, i);
            sum += sqlite3_column_bytes(statement, i) + (blob != nullptr);
        }
    }
    sqlite3_finalize(statement);
    return sum;
}

std::int64_t stepDatabase(const fs::path& path, const std::vector<const char*>& queries) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::int64_t sum = 0;
    for (const char* sql : queries)
        sum += step(db, sql);
    sqlite3_close(db);
    return sum;
}

void BM_Scan(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    ensureSample(encrypted);
    const Exporter exporter("UTC", "en_US");
    for (auto _ : state) {
        const ScanResult result =
            exporter.scan(backupFolder(encrypted), encrypted ? std::optional(kPassword) : std::nullopt);
        benchmark::DoNotOptimize(result.chats.data());
        state.counters["chats"] = static_cast<double>(result.chats.size());
        state.counters["media"] = static_cast<double>(result.mediaFileCount);
    }
}

void BM_Baseline(benchmark::State& state) {
    const bool encrypted = state.range(0) != 0;
    ensureSample(encrypted);
    const BaselineInput input = baselineInput(encrypted);
    const std::string manifestQuery = ManifestStore::query(true);
    for (auto _ : state) {
        const fs::path temp = FileSystem::makeTemporaryFolder("Corvale-bench-");
        fs::path manifest = input.manifest;
        // The decryptions the scan itself runs, so that the baseline differs from the scan only in what the
        // scan adds around them.
        if (input.manifestUnlocker) {
            manifest = temp / "Manifest.db";
            input.manifestUnlocker->decryptManifestDatabase(input.manifest, manifest);
        }
        std::int64_t sum = stepDatabase(manifest, {manifestQuery.c_str()});
        const fs::path chat = temp / "ChatStorage.sqlite";
        if (input.chatKey)
            BackupCrypto::decryptFile(input.chatStorage, chat, *input.chatKey, std::nullopt);
        else
            fs::copy_file(input.chatStorage, chat);
        sum += stepDatabase(chat, {"SELECT Z_PK, ZCONTACTJID, ZPARTNERNAME FROM ZWACHATSESSION",
                                   "SELECT Z_PK, ZCHATSESSION, ZMEMBERJID, ZCONTACTNAME FROM ZWAGROUPMEMBER",
                                   "SELECT ZJID, ZPUSHNAME FROM ZWAPROFILEPUSHNAME",
                                   "SELECT Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZFROMJID, "
                                   "ZGROUPMEMBER, ZMEDIAITEM FROM ZWAMESSAGE",
                                   "SELECT Z_PK, ZMESSAGE, ZMEDIALOCALPATH FROM ZWAMEDIAITEM"});
        benchmark::DoNotOptimize(sum);
        fs::remove_all(temp);
    }
}

// Both backups, each run five times and counted with its median.
void variants(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Scan)->Apply(variants);
BENCHMARK(BM_Baseline)->Apply(variants);

// Prints the scan's time over the baseline's for each backup after the usual table.
void printSummary(const benchmarks::MeasuringReporter& reporter) {
    for (const std::string& variant : reporter.argsOf("BM_Scan")) {
        const auto scan = reporter.time("BM_Scan", variant), baseline = reporter.time("BM_Baseline", variant);
        if (scan && baseline && *baseline > 0)
            std::printf("scan/baseline (%s): %.2fx (target at most 3x)\n", variant.c_str(),
                        *scan / *baseline);
    }
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runWithSampleFolder(argc, argv, sampleFolder(), "Corvale-scan-benchmark-",
                                           printSummary, benchmarks::Order::interleaved);
}
