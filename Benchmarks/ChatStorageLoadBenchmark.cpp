// Loading a large chat database (1,000,000 messages in 2,000 chats with 100,000 media items) against
// the bare cost of stepping the same columns of the same tables with SQLite alone. Generating the
// database and destroying each snapshot are outside the timed region. Prints the time ratio, the peak
// resident memory and the minor page faults of each side: each page the snapshot fills is a fault, whose
// cost depends on the machine (a virtual machine's can be several microseconds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <sqlite3.h>

#include "BenchmarkSupport.hpp"
#include "ChatStorageFixture.hpp"
#include "Chats/ChatStorageReader.hpp"
#include "MeasuringReporter.hpp"
#include "TempDir.hpp"

using namespace corvale;

namespace {

const std::filesystem::path& database() {
    static testing::TempDir folder("lorewick-bench-");
    static const std::filesystem::path path = [] {
        const auto p = folder / "ChatStorage.sqlite";
        testing::ChatStorageFixture::writeBulk(p); // contents dropped at once: they are not part of the load
        return p;
    }();
    return path;
}

using benchmarks::pageFaults;
using benchmarks::peakResidentMB;
using benchmarks::resetPeakResident;

void BM_LoadChatStorage(benchmark::State& state) {
    const auto path = database();
    double peak = 0, faults = 0;
    std::size_t messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakResident();
        const double faultsBefore = pageFaults();
        state.ResumeTiming();
        auto snapshot = std::make_unique<ChatStorageSnapshot>(ChatStorageReader::load(path));
        state.PauseTiming();
        faults = pageFaults() - faultsBefore;
        peak = std::max(peak, peakResidentMB());
        messages = 0;
        for (const auto& [chat, list] : snapshot->messagesByChat)
            messages += list.size();
        snapshot.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["peak_MB"] = peak;
    state.counters["page_faults"] = faults;
}

// What any reader of these tables must do at least: step every row and look at every column it reads.
void stepColumns(sqlite3* db, const char* sql, std::uint64_t& checksum) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                checksum += static_cast<std::uint64_t>(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                checksum += static_cast<std::uint64_t>(sqlite3_column_double(statement, i));
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                checksum += static_cast<std::uint64_t>(sqlite3_column_bytes(statement, i));
                benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(statement);
}

void BM_BaselineStepColumns(benchmark::State& state) {
    const auto path = database();
    double peak = 0, faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakResident();
        const double faultsBefore = pageFaults();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::uint64_t checksum = 0;
        stepColumns(db, "SELECT Z_PK, ZCONTACTJID, ZPARTNERNAME FROM ZWACHATSESSION", checksum);
        stepColumns(db, "SELECT Z_PK, ZCONTACTNAME, ZFIRSTNAME, ZMEMBERJID FROM ZWAGROUPMEMBER", checksum);
        stepColumns(db, "SELECT ZJID, ZPUSHNAME FROM ZWAPROFILEPUSHNAME", checksum);
        stepColumns(
            db,
            "SELECT Z_PK, ZCHATSESSION, ZMESSAGEDATE, ZTEXT, ZISFROMME, ZFROMJID, ZPUSHNAME, ZGROUPMEMBER "
            "FROM ZWAMESSAGE",
            checksum);
        stepColumns(db,
                    "SELECT ZMESSAGE, ZMEDIALOCALPATH FROM ZWAMEDIAITEM WHERE ZMEDIALOCALPATH LIKE 'Media/%'",
                    checksum);
        sqlite3_close(db);
        benchmark::DoNotOptimize(checksum);
        state.PauseTiming();
        faults = pageFaults() - faultsBefore;
        peak = std::max(peak, peakResidentMB());
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["page_faults"] = faults;
}

// Each side runs five times and counts with its median.
BENCHMARK(BM_BaselineStepColumns)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadChatStorage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    const auto load = reporter.time("BM_LoadChatStorage"), baseline = reporter.time("BM_BaselineStepColumns");
    if (load && baseline && *baseline > 0)
        std::printf("load/baseline time: %.2fx (target at most 2x)\n", *load / *baseline);
    std::printf("peak resident memory: load %.0f MB (target at most 400 MB), baseline %.0f MB\n",
                reporter.counter("BM_LoadChatStorage", "", "peak_MB").value_or(0),
                reporter.counter("BM_BaselineStepColumns", "", "peak_MB").value_or(0));
    std::printf("page faults per run: load %.0f, baseline %.0f\n",
                reporter.counter("BM_LoadChatStorage", "", "page_faults").value_or(0),
                reporter.counter("BM_BaselineStepColumns", "", "page_faults").value_or(0));
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::interleaved);
}
