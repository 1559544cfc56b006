// Decrypting one stored backup file (64 MB, streamed; 4,000,000 bytes, the largest decrypted in memory)
// against the bare work: read the file, one EVP AES-256-CBC decryption, write the result. Each run writes a
// new file, as an export does; replacing an existing one makes the file system flush it on the rename.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <openssl/evp.h>

#include "Backup/BackupCrypto.hpp"
#include "KeyBagFixture.hpp"
#include "MeasuringReporter.hpp"
#include "TempDir.hpp"

using namespace corvale;
namespace fs = std::filesystem;
namespace fixture = corvale::testing::KeyBagFixture;

namespace {

const Bytes key = fixture::sampleKey(7);

struct Source {
    fs::path path;
    std::int64_t plainSize = 0;
};

corvale::testing::TempDir& folder() {
    static corvale::testing::TempDir dir("lorewick-bench-");
    return dir;
}

// One encrypted file per ciphertext size, written once.
const Source& source(std::int64_t cipherSize) {
    static std::map<std::int64_t, Source> sources;
    auto found = sources.find(cipherSize);
    if (found != sources.end())
        return found->second;
    Bytes plain(static_cast<std::size_t>(cipherSize - 1));
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const Bytes cipher = fixture::encrypt(key, plain);
    Source s{folder() / ("source-" + std::to_string(cipherSize)), static_cast<std::int64_t>(plain.size())};
    corvale::testing::writeFile(s.path, std::string(cipher.begin(), cipher.end()));
    return sources.emplace(cipherSize, s).first->second;
}

void BM_DecryptFile(benchmark::State& state) {
    const Source& s = source(state.range(0));
    const bool withExpectedSize = state.range(1) != 0;
    const fs::path to = folder() / "plain";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();
        BackupCrypto::decryptFile(s.path, to, key,
                                  withExpectedSize ? std::optional<std::int64_t>(s.plainSize) : std::nullopt);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BaselineEVP(benchmark::State& state) {
    const Source& s = source(state.range(0));
    const fs::path to = folder() / "baseline";
    const unsigned char iv[16] = {};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();
        std::FILE* in = std::fopen(s.path.c_str(), "rb");
        // Decrypted in place, in a buffer that is not zeroed first: the least work the job allows.
        auto buffer =
            std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(state.range(0)));
        const std::size_t got = std::fread(buffer.get(), 1, static_cast<std::size_t>(state.range(0)), in);
        std::fclose(in);
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
        int written = 0, final = 0;
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv);
        EVP_DecryptUpdate(ctx.get(), buffer.get(), &written, buffer.get(), static_cast<int>(got));
        EVP_DecryptFinal_ex(ctx.get(), buffer.get() + written, &final);
        std::FILE* out = std::fopen(to.c_str(), "wb");
        std::fwrite(buffer.get(), 1, static_cast<std::size_t>(written + final), out);
        std::fclose(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr std::int64_t streamed = 64 * 1024 * 1024;
constexpr std::int64_t inMemory = 4'000'000;

BENCHMARK(BM_DecryptFile)
    ->Args({streamed, 1})
    ->Args({streamed, 0})
    ->Args({inMemory, 1})
    ->Args({inMemory, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BaselineEVP)->Arg(streamed)->Arg(inMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints each case's throughput over the baseline's for the same size.
void printSummary(const benchmarks::MeasuringReporter& reporter) {
    for (const std::string& args : reporter.argsOf("BM_DecryptFile")) {
        const std::string size = args.substr(0, args.find('/'));
        const auto time = reporter.time("BM_DecryptFile", args),
                   baseline = reporter.time("BM_BaselineEVP", size);
        if (time && baseline)
            std::printf("decryptFile/%s throughput over baseline: %.3f (target at least 0.85)\n",
                        args.c_str(), *baseline / *time);
    }
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::asRegistered);
}
