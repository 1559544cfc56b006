// Loading WhatsApp's part of a large Manifest.db (300,000 rows, 50,000 of them WhatsApp's regular files
// with binary keyed-archive blobs), against the bare cost of stepping the same query and touching each
// blob's bytes. The gap is row conversion, sorting and archive decoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "Backup/BackupInspector.hpp"
#include "Backup/ManifestStore.hpp"
#include "KeyedArchiveFixture.hpp"
#include "ManifestFixture.hpp"
#include "MeasuringReporter.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;

namespace {

// Compares ManifestStore::load with a bare SQLite loop over the same query and the same generated
// database. The first call of fixture() writes that database, and both benchmarks make this call
// before their loops, so building it is not timed. Both then only read it, and both report a files
// counter that shows how many entries they saw. printSummary divides the two times.
constexpr int totalRows = 300'000;
constexpr int whatsAppRows = 50'000;

// Built once for the whole run; the folder goes when the program ends.
struct Fixture {
    // Has to come before database, whose initial value is built from it.
    TempDir dir{"lorewick-bench-"};
    std::filesystem::path database = dir / "Manifest.db";

    Fixture() {
        std::vector<ManifestRow> rows;
        rows.reserve(totalRows);
        const std::string_view groups[] = {ManifestFixture::whatsAppDomain, ManifestFixture::businessDomain};
        // These three rows count towards whatsAppRows, so the loop below starts at row 3 and ends
        // at 49,999.
        for (const char* name : {"ChatStorage.sqlite", "ChatStorage.sqlite-wal", "ContactsV2.sqlite"})
            rows.push_back(ManifestFixture::row(groups[0], name, blob(name, 1 << 20, rows.size())));
        while (rows.size() < static_cast<std::size_t>(whatsAppRows)) {
            const std::size_t i = rows.size();
            // One row in seven goes to the business domain: row 7 does, row 8 does not.
            const std::string_view domain = groups[i % 7 == 0 ? 1 : 0];
            std::string path;
            // Multiples of 50 must be tested first, as they are multiples of 10 too: row 50
            // becomes a profile picture, row 60 a thumbnail and row 61 a photo. The row number in
            // the path keeps the paths distinct.
            if (i % 50 == 0)
                path = "Media/Profile/4915112345" + std::to_string(i) + "-1700000000.jpg";
            else if (i % 10 == 0)
                path = "Message/Media/4915112345@s.whatsapp.net/a/b/" + std::to_string(i) + ".thumb";
            else
                path = "Message/Media/4915112345@s.whatsapp.net/a/b/" + std::to_string(i) + ".jpg";
            rows.push_back(ManifestFixture::row(domain, path, blob(path, 100'000 + i, i)));
        }
        // The rest: other applications' files, and WhatsApp's folders and links (flags other than 1).
        while (rows.size() < static_cast<std::size_t>(totalRows)) {
            const std::size_t i = rows.size();
            ManifestRow row;
            // Of the 250,000 remaining rows, 25,000 take this branch and 225,000 the other.
            if (i % 10 == 0) {
                const std::string path = "Message/Media/4915112345@s.whatsapp.net/" + std::to_string(i);
                row = ManifestFixture::row(groups[0], path, blob(path, 0, i));
                row.flags = std::int64_t{2};
            } else {
                // Gives 360 domains rather than 400, because multiples of 10 went to the branch
                // above and their remainders do not occur here.
                const std::string domain = "AppDomain-com.example.app" + std::to_string(i % 400);
                const std::string path = "Library/Caches/item-" + std::to_string(i) + ".dat";
                row = ManifestFixture::row(domain, path, blob(path, 4096 + i, i));
            }
            rows.push_back(std::move(row));
        }
        ManifestFixture::write(database, rows);
    }

    static Bytes blob(const std::string& path, std::int64_t size, std::size_t seed) {
        // The cast keeps the low eight bits of the seed, so key seeds repeat after 256 rows: rows
        // 3 and 259 share one, while their paths and sizes still differ.
        return KeyedArchiveFixture::binary(
            {.relativePath = path,
             .size = size,
             .encryptionKey = KeyedArchiveFixture::persistentKey(3, static_cast<std::uint8_t>(seed))});
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ManifestStoreLoad(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t files = 0;
    for (auto _ : state) {
        // The last argument says that the database is not a temporary one; the fixture owns it,
        // and later iterations load it again.
        const ManifestStore store = ManifestStore::load(f.dir.path(), f.database, false);
        files = store.files.size();
        benchmark::DoNotOptimize(store.media.data());
    }
    state.counters["files"] = static_cast<double>(files);
}

// Opening, preparing and closing are inside the loop because a load has to do them as well; the
// query text is built once outside it.
void BM_BaselineStepQuery(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t files = 0;
    const std::string query = ManifestStore::query(true);
    for (auto _ : state) {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(f.database.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, query.c_str(), -1, &statement, nullptr);
        // SQLite numbers parameters from 1, and the patterns are bound in their listed order. The
        // length is passed since a string_view need not end in a zero byte.
        int position = 1;
        for (std::string_view pattern : BackupInspector::whatsAppDomainPatterns)
            sqlite3_bind_text(statement, position++, pattern.data(), static_cast<int>(pattern.size()),
                              SQLITE_TRANSIENT);
        std::uint64_t sum = 0;
        // Reset in each iteration, so that the counter shows the rows of one pass and not a
        // running total.
        files = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // Columns count from 0, so this is the fifth one. The pointer is valid only until the
            // next step, and a null blob has length 0, which skips the loop.
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 4));
            const int length = sqlite3_column_bytes(statement, 4);
            for (int i = 0; i < length; ++i)
                sum += bytes[i];
            ++files;
        }
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["files"] = static_cast<double>(files);
}

// Each side runs seven times and counts with its median.
BENCHMARK(BM_ManifestStoreLoad)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
// No iteration count is fixed, so the library chooses one, judging by wall-clock time.
BENCHMARK(BM_BaselineStepQuery)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Prints the load's time over the baseline's after the usual table.
void printSummary(const benchmarks::MeasuringReporter& reporter) {
    const auto load = reporter.time("BM_ManifestStoreLoad"), baseline = reporter.time("BM_BaselineStepQuery");
    // A load of 300 ms against a baseline of 120 ms prints 2.50x. Nothing is printed if either
    // benchmark did not run.
    if (load && baseline && *baseline > 0)
        std::printf("load/baseline: %.2fx (target: at most 3x)\n", *load / *baseline);
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::interleaved);
}
