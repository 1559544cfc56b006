// Decrypting stored backup files against the bare work: read the file in pieces, decrypt them with one EVP
// AES-256-CBC context, write the result, through buffers reused from file to file. Cases: one 64 MB file
// (streamed), one of 4,000,000 bytes (the largest decrypted in memory), and 5,000 files of 20 KB, the shape
// of real media. Each run writes new files, as an export does; replacing existing ones makes the file
// system flush them on the rename.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The bare work on one file: read it in pieces into a buffer that lives across files, decrypt each piece
// with one EVP context, write it out. The pieces are the size the streamed path reads.
class BaselineDecryptor {
public:
    BaselineDecryptor()
        : in_(BackupCrypto::streamReadSize), out_(BackupCrypto::streamReadSize + 16),
          ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {}

    void decrypt(const fs::path& from, const fs::path& to) {
        const unsigned char iv[16] = {};
        std::FILE* in = std::fopen(from.c_str(), "rb");
        std::FILE* out = std::fopen(to.c_str(), "wb");
        EVP_DecryptInit_ex(ctx_.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv);
        int written = 0;
        for (std::size_t got; (got = std::fread(in_.data(), 1, in_.size(), in)) > 0;) {
            EVP_DecryptUpdate(ctx_.get(), out_.data(), &written, in_.data(), static_cast<int>(got));
            std::fwrite(out_.data(), 1, static_cast<std::size_t>(written), out);
        }
        EVP_DecryptFinal_ex(ctx_.get(), out_.data(), &written);
        std::fwrite(out_.data(), 1, static_cast<std::size_t>(written), out);
        std::fclose(out);
        std::fclose(in);
    }

private:
    std::vector<unsigned char> in_, out_;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_;
};

void BM_BaselineEVP(benchmark::State& state) {
    const Source& s = source(state.range(0));
    const fs::path to = folder() / "baseline";
    BaselineDecryptor decryptor;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();
        decryptor.decrypt(s.path, to);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The shape of real media: many small files, where what each file costs beside its bytes shows (opening,
// the temporary name and its rename, the key schedule).
constexpr std::size_t smallFileCount = 5'000;
constexpr std::size_t smallFileSize = 20'000;

const std::vector<Source>& smallSources() {
    static const std::vector<Source> sources = [] {
        std::vector<Source> out;
        const fs::path where = folder() / "small";
        fs::create_directories(where);
        for (std::size_t n = 0; n < smallFileCount; ++n) {
            Bytes plain(smallFileSize);
            for (std::size_t i = 0; i < plain.size(); ++i)
                plain[i] = static_cast<std::uint8_t>(i * 131 + n);
            const Bytes cipher = fixture::encrypt(key, plain);
            Source s{where / ("source-" + std::to_string(n)), static_cast<std::int64_t>(plain.size())};
            corvale::testing::writeFile(s.path, std::string(cipher.begin(), cipher.end()));
            out.push_back(std::move(s));
        }
        return out;
    }();
    return sources;
}

// Each run writes every file new into an empty folder, as an export does.
template <class Decrypt> void decryptSmallFiles(benchmark::State& state, const char* name, Decrypt decrypt) {
    const std::vector<Source>& sources = smallSources();
    const fs::path out = folder() / name;
    std::vector<fs::path> targets;
    for (std::size_t n = 0; n < sources.size(); ++n)
        targets.push_back(out / ("plain-" + std::to_string(n)));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        for (std::size_t n = 0; n < sources.size(); ++n)
            decrypt(sources[n], targets[n]);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sources.size() * smallFileSize));
}

void BM_DecryptSmallFiles(benchmark::State& state) {
    decryptSmallFiles(state, "small-plain", [](const Source& s, const fs::path& to) {
        BackupCrypto::decryptFile(s.path, to, key, s.plainSize);
    });
}

void BM_BaselineEVPSmallFiles(benchmark::State& state) {
    BaselineDecryptor decryptor;
    decryptSmallFiles(state, "small-baseline",
                      [&](const Source& s, const fs::path& to) { decryptor.decrypt(s.path, to); });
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
BENCHMARK(BM_DecryptSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineEVPSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    const auto small = reporter.time("BM_DecryptSmallFiles"),
               smallBaseline = reporter.time("BM_BaselineEVPSmallFiles");
    if (small && smallBaseline)
        std::printf(
            "decryptFile on 5,000 files of 20 KB, throughput over baseline: %.3f (target at least 0.85)\n",
            *smallBaseline / *small);
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::asRegistered);
}
