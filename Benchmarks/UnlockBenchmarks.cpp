// Unlocking a key bag with the iteration counts of real Finder backups (10,000,000 rounds of
// PBKDF2-HMAC-SHA256, then 10,000 of PBKDF2-HMAC-SHA1): the longest wait a user of an encrypted backup has.
// Two baselines in the same run: OpenSSL's own PBKDF2 for the same two derivations, and the bound of the
// work itself, 20,000,000 SHA-256 block compressions with OpenSSL's block function.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "Backup/BackupKeyBag.hpp"
#include "KeyBagFixture.hpp"
#include "MeasuringReporter.hpp"

using namespace corvale;
namespace fixture = corvale::testing::KeyBagFixture;

namespace {

constexpr std::uint32_t finderDoubleIterations = 10'000'000;
constexpr std::uint32_t finderIterations = 10'000;
const std::string password = "a backup password";

const corvale::testing::KeyBagLayout& finderLayout() {
    static const corvale::testing::KeyBagLayout layout =
        fixture::standardLayout(password, finderIterations, finderDoubleIterations, 4);
    return layout;
}

void BM_Unlock(benchmark::State& state) {
    // Writing the bag derives its key once with OpenSSL; that set-up is outside the timing.
    const Bytes bytes = fixture::write(finderLayout());
    // Polled as the application's cancellation token is: an atomic flag that nobody sets.
    std::atomic<bool> cancelled{false};
    const CancellationCheck isCancelled = [&] { return cancelled.load(std::memory_order_relaxed); };
    for (auto _ : state) {
        BackupKeyBag bag = BackupKeyBag::parse(bytes);
        bag.unlock(password, isCancelled);
        if (bag.unwrappedClassKeyCount() != 4)
            state.SkipWithError("unlock did not unwrap the class keys");
        benchmark::DoNotOptimize(bag);
    }
}

void BM_BaselineOpenSSLPBKDF2(benchmark::State& state) {
    const auto& layout = finderLayout();
    unsigned char first[32], second[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), layout.doubleSalt->data(),
                          static_cast<int>(layout.doubleSalt->size()),
                          static_cast<int>(finderDoubleIterations), EVP_sha256(), 32, first);
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(first), 32, layout.salt.data(),
                          static_cast<int>(layout.salt.size()), static_cast<int>(finderIterations),
                          EVP_sha1(), 32, second);
        benchmark::DoNotOptimize(second);
    }
}

void BM_BaselineSHA256Blocks(benchmark::State& state) {
    unsigned char block[64] = {1, 2, 3};
    for (auto _ : state) {
        SHA256_CTX ctx;
        SHA256_Init(&ctx);
        for (std::uint32_t i = 0; i < 2 * finderDoubleIterations; ++i) {
            SHA256_Transform(&ctx, block);
            block[0] = static_cast<unsigned char>(ctx.h[0]); // each compression depends on the last
        }
        benchmark::DoNotOptimize(ctx.h);
    }
}

BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BaselineOpenSSLPBKDF2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BaselineSHA256Blocks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void printSummary(const benchmarks::MeasuringReporter& reporter) {
    const auto unlock = reporter.time("BM_Unlock");
    if (!unlock)
        return;
    if (const auto blocks = reporter.time("BM_BaselineSHA256Blocks"))
        std::printf("unlock / 20,000,000 SHA-256 blocks: %.3fx (target at most 1.15x)\n", *unlock / *blocks);
    if (const auto pbkdf2 = reporter.time("BM_BaselineOpenSSLPBKDF2"))
        std::printf("unlock / OpenSSL PBKDF2: %.3fx\n", *unlock / *pbkdf2);
}

} // namespace

int main(int argc, char** argv) {
    return benchmarks::runBenchmarks(argc, argv, printSummary, benchmarks::Order::asRegistered);
}
