#pragma once

#include <cstdint>
#include <cstring>

/// Tests over eight bytes at once, for scanners that copy long runs of bytes needing nothing and look at
/// single bytes only near those that do. Each test answers only whether any byte of the word qualifies.
namespace corvale::ByteRuns {

inline constexpr std::uint64_t ones = 0x0101010101010101ULL;
inline constexpr std::uint64_t highBits = 0x8080808080808080ULL;

/// The eight bytes at `bytes`, in any order (the tests do not depend on it).
inline std::uint64_t load(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

/// Nonzero when some byte of `word` equals `byte`.
constexpr std::uint64_t hasByte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (ones * byte);
    return (x - ones) & ~x & highBits;
}

/// Nonzero when some byte of `word` is below `limit` (at most 128).
constexpr std::uint64_t hasByteBelow(std::uint64_t word, unsigned char limit) {
    return (word - ones * limit) & ~word & highBits;
}

/// Nonzero when some byte of `word` is not ASCII.
constexpr std::uint64_t hasHighByte(std::uint64_t word) { return word & highBits; }

} // namespace corvale::ByteRuns
