#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backup/BackupCrypto.hpp"

namespace corvale::testing {

/// One class key to put into a fixture key bag.
struct FixtureClassKey {
    std::uint32_t clas = 0;
    /// Wrapping flags; with bit 2 the key is wrapped with the password key, else `wrappedKey` is written.
    std::uint32_t wrap = 2;
    std::uint32_t keyType = 0;
    /// The class key itself (32 bytes in real backups).
    Bytes key;
    /// Written as WPKY when the key is not wrapped with the password key (or to force broken bytes).
    std::optional<Bytes> wrappedKey;
    /// False leaves the WPKY record out.
    bool writeWrappedKey = true;
    /// False leaves the CLAS record out.
    bool writeClass = true;
    /// The UUID record that opens this class key (16 bytes).
    Bytes uuid = Bytes(16, 0x11);
};

/// What a fixture key bag holds. Tests use small iteration counts; Finder uses 10,000,000 and 10,000.
struct KeyBagLayout {
    std::string password = "password";
    std::uint32_t type = 1;
    Bytes uuid = Bytes(16, 0xB0);
    std::uint32_t wrap = 0;
    Bytes salt = Bytes(20, 0x5A);
    std::uint32_t iterations = 10;
    /// The SHA-256 stage; both absent for a bag derived with SHA-1 only.
    std::optional<Bytes> doubleSalt = Bytes(20, 0xD5);
    std::optional<std::uint32_t> doubleIterations = 10;
    std::vector<FixtureClassKey> classKeys;
};

/// Builds key bags and persistent keys with OpenSSL's own PBKDF2 and key-wrap cipher (EVP_aes_*_wrap), so
/// the fixtures share no code with the derivation and unwrap under test.
namespace KeyBagFixture {

/// Bytes from hexadecimal text; spaces are skipped (for test vectors as published).
Bytes fromHex(std::string_view hex);

/// A deterministic 32-byte class or file key derived from a number.
Bytes sampleKey(std::uint32_t seed);

/// A layout with the password, counts and class keys 1 to `classCount` (sample keys), each wrapped with the
/// password key.
KeyBagLayout standardLayout(std::string password, std::uint32_t iterations = 10,
                            std::optional<std::uint32_t> doubleIterations = 10, std::uint32_t classCount = 4);

/// The 32-byte key the class keys are wrapped with: PBKDF2-HMAC-SHA256 over the second salt (when the
/// layout has one with a count above 0), then PBKDF2-HMAC-SHA1 over the salt.
Bytes passwordKey(const KeyBagLayout& layout);

/// RFC 3394 wrap of `key` (a multiple of 8 bytes, at least 16) under a 16- or 32-byte `kek`.
Bytes wrapKey(ByteView kek, ByteView key);

/// One tag-length-value record: 4-byte tag, 4-byte big-endian length, value.
Bytes record(std::string_view tag, ByteView value);
/// A record with a 4-byte big-endian integer value.
Bytes integerRecord(std::string_view tag, std::uint32_t value);

/// The key bag bytes: TYPE, UUID, WRAP, SALT, ITER, DPSL, DPIC, then per class key UUID, CLAS, WRAP,
/// KTYP, WPKY.
Bytes write(const KeyBagLayout& layout);

/// A persistent key: the class as 4 little-endian bytes, then `key` wrapped under `classKey`.
Bytes persistentKey(std::uint32_t clas, ByteView classKey, ByteView key);

/// AES-CBC encryption with the zero vector, as backups store Manifest.db and every file: PKCS#7 padded, or
/// (without `pad`) a plaintext of whole blocks as it is.
Bytes encrypt(ByteView key, ByteView plaintext, bool pad = true);

} // namespace KeyBagFixture

} // namespace corvale::testing
