/*
 * Checks key derivation, AES block and CBC work, key unwrapping, padding removal and backup file
 * decryption against published vectors, OpenSSL and the key-bag fixture. Small helpers turn
 * strings and seeds into byte buffers and turn thrown errors into test results, so most cases are
 * rows of a table run through one assertion. The in-memory payload rule is pinned down first with
 * small inputs and then serves as the reference for file decryption on both sides of the size
 * limit. The tests share only constant keys; those that touch the disk each work in their own
 * temporary folder and count its entries at the end to catch leftovers.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "Backup/BackupCrypto.hpp"
#include "BackupCryptoC.h"
#include "KeyBagFixture.hpp"
#include "Model/CorvaleError.hpp"
#include "TempDir.hpp"

using namespace corvale;
using corvale::testing::TempDir;
using corvale::testing::KeyBagFixture::encrypt;
using corvale::testing::KeyBagFixture::fromHex;

namespace fs = std::filesystem;

namespace {

// Building from iterators keeps NUL bytes inside the string, which the "pass\0word" vector depends
// on.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Copies derived or unwrapped keys into plain Bytes, so that they can be compared with expected
// values of that type.
Bytes toBytes(const SecretBytes& s) { return Bytes(s.begin(), s.end()); }

// Fills a buffer from a linear congruential generator, so equal size and seed give equal bytes in
// every run. Tests rely on this when they call it again instead of keeping a copy. The arithmetic
// is unsigned and wraps modulo 2^32 by definition.
Bytes pattern(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat with very short
        // periods.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    corvale::testing::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

Bytes readBytes(const fs::path& path) {
    const std::string s = corvale::testing::readFile(path);
    return Bytes(s.begin(), s.end());
}

// Compares the thrown error with one built from the message, so the wording passed in matters. An
// exception of another type isn't caught here and fails the calling test through GoogleTest.
template <class F> void expectIOFailure(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const CorvaleError& e) {
        EXPECT_EQ(e, CorvaleError::ioFailure(message));
    }
}

// Looks at the error case alone, so callers can feed in many kinds of bad input without caring
// about any detail the error carries.
template <class F> void expectWrongPassword(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no error, expected wrongBackupPassword";
    } catch (const CorvaleError& e) {
        EXPECT_EQ(e.errorCase(), CorvaleError::Case::wrongBackupPassword);
    }
}

Bytes opensslPBKDF2(const Bytes& password, const Bytes& salt, int iterations, std::size_t length,
                    bool sha256) {
    Bytes out(length);
    // EXPECT_EQ is required here rather than ASSERT_EQ, since the fatal form returns without a
    // value and wouldn't compile in a function that returns Bytes.
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                                iterations, sha256 ? EVP_sha256() : EVP_sha1(), static_cast<int>(length),
                                out.data()),
              1);
    return out;
}

// Hands the caught error to the caller for inspection. If nothing is thrown, the failure is
// already recorded and the placeholder exists only to satisfy the return type.
template <class F> CorvaleError errorOf(F&& f) {
    try {
        f();
    } catch (const CorvaleError& e) {
        return e;
    }
    ADD_FAILURE() << "no CorvaleError was thrown";
    return CorvaleError::ioFailure("none");
}

// The blanks in the hex strings only group digits: the 64 digits here must give a 32-byte key.
const Bytes aes256Key = fromHex("603deb1015ca71be2b73aef0857d7781 1f352c073b6108d72d9810a30914dff4");
const Bytes aes128Key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");

} // namespace

// RFC 6070 (HMAC-SHA1) and the published HMAC-SHA256 vectors (RFC 7914 section 11 and the common set).
TEST(BackupCryptoPBKDF2, PublishedVectors) {
    // The two strings with embedded NULs pass an explicit length, because construction from a bare
    // literal would stop at the first NUL and turn "pass\0word" into "pass".
    const struct {
        std::string password, salt;
        std::int64_t iterations;
        bool sha256;
        std::string derived;
    } table[] = {
        {"password", "salt", 1, false, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, false, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, false, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, false,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, false,
         "56fa6aa75548099dcc37d7f03425e0c3"},
        {"password", "salt", 1, true, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, true, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, true, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwd", "salt", 1, true,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, true,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const auto& row : table) {
        // The expected value also sets the requested key length. The 50-digit row asks for 25
        // bytes, which is one full 20-byte SHA-1 block and 5 bytes of a second, while the 32-digit
        // row cuts a single block to 16 bytes.
        const Bytes expected = fromHex(row.derived);
        const SecretBytes key = BackupCrypto::pbkdf2(text(row.password), text(row.salt), row.iterations,
                                                     static_cast<std::int64_t>(expected.size()), row.sha256);
        EXPECT_EQ(toBytes(key), expected) << row.password << " / " << row.iterations << " / " << row.sha256;
    }
}

// The rounds run on hand-laid SHA blocks; the key-hashing, multi-block and partial-block cases must still
// agree with OpenSSL's own PBKDF2.
TEST(BackupCryptoPBKDF2, AgreesWithOpenSSLAcrossKeyAndOutputLengths) {
    // The lengths sit around the boundaries of the algorithm. HMAC uses keys of up to 64 bytes
    // directly and hashes longer ones first, hence 63, 64 and 65; 55 bytes is the most that fits
    // one SHA block together with its padding. Outputs of 19 to 21 and 32 to 33 bytes straddle the
    // SHA-1 and SHA-256 digest sizes.
    for (bool sha256 : {false, true})
        for (std::size_t passwordLength : {0, 1, 55, 63, 64, 65, 200})
            for (std::size_t length : {1, 19, 20, 21, 32, 33, 64, 100}) {
                const Bytes password = pattern(passwordLength, static_cast<std::uint32_t>(passwordLength));
                // Password lengths 0 and 63 get a one-byte salt, the others a 70-byte salt that
                // doesn't fit in one 64-byte hash block.
                const Bytes salt = pattern(passwordLength % 3 == 0 ? 1 : 70, 9);
                EXPECT_EQ(toBytes(BackupCrypto::pbkdf2(password, salt, 3, static_cast<std::int64_t>(length),
                                                       sha256)),
                          opensslPBKDF2(password, salt, 3, length, sha256))
                    << sha256 << " " << passwordLength << " " << length;
            }
}

TEST(BackupCryptoPBKDF2, RefusesCountsLengthsAndSaltsItCannotUse) {
    const Bytes salt = text("salt");
    // Each row breaks one argument and leaves the others usable. The count 2^32 has 32 zero low
    // bits, so narrowing it to 32 bits before the range check would turn it into 0 rounds. The
    // empty salt is refused at this level, although the C functions below accept a zero salt
    // length.
    const struct {
        std::int64_t iterations, keyLength;
        Bytes salt;
    } table[] = {
        {0, 32, salt},  {-1, 32, salt}, {1, 0, salt},
        {1, -32, salt}, {1, 32, {}},    {std::int64_t{1} << 32, 32, salt},
    };
    for (const auto& row : table)
        for (bool sha256 : {false, true})
            expectIOFailure(
                [&] {
                    BackupCrypto::pbkdf2(text("password"), row.salt, row.iterations, row.keyLength, sha256);
                },
                "Could not derive the backup key.");
    // An empty password is derived like any other.
    EXPECT_EQ(toBytes(BackupCrypto::pbkdf2({}, salt, 2, 32, true)), opensslPBKDF2({}, salt, 2, 32, true));
}

// Polling happens between runs of rounds; it must change nothing of the key, stop at the first true answer,
// and let the check's own exception through.
TEST(BackupCryptoPBKDF2, PolledWhileDeriving) {
    const Bytes password = text("password"), salt = text("salt");
    for (const bool sha256 : {false, true}) {
        SCOPED_TRACE(sha256 ? "SHA-256" : "SHA-1");
        // 64 bytes: two blocks for SHA-256, four for SHA-1, each polled on its own.
        int calls = 0;
        // The check increments the counter and compares it with zero, so it counts each poll yet
        // always answers false and the derivation runs to its end.
        EXPECT_EQ(
            toBytes(BackupCrypto::pbkdf2(password, salt, 100'000, 64, sha256, [&] { return ++calls < 0; })),
            opensslPBKDF2(password, salt, 100'000, 64, sha256));
        const int blocks = sha256 ? 2 : 4;
        // The first round of a block is done apart, leaving 99,999 rounds in runs of at most
        // 16,384. That is 7 runs with 6 gaps between them, so 6 polls per block: 12 in all for
        // SHA-256 and 24 for SHA-1.
        EXPECT_EQ(calls, blocks * ((100'000 - 1 + 16'383) / 16'384 - 1));

        // The counter must restart, as the check now answers true at its second call. A block of
        // 100,000 rounds is polled 6 times, so the stop falls inside the first block for either
        // hash, and a further poll after it would leave the counter at 3.
        calls = 0;
        EXPECT_EQ(errorOf([&] {
                      BackupCrypto::pbkdf2(password, salt, 100'000, 32, sha256, [&] { return ++calls == 2; });
                  }).errorCase(),
                  CorvaleError::Case::cancelled);
        EXPECT_EQ(calls, 2);
        EXPECT_THROW(BackupCrypto::pbkdf2(password, salt, 100'000, 32, sha256,
                                          []() -> bool { throw std::runtime_error("check failed"); }),
                     std::runtime_error);
        // Fewer rounds than one run: never asked.
        EXPECT_EQ(toBytes(BackupCrypto::pbkdf2(password, salt, 4096, 20, sha256, [&] { return true; })),
                  opensslPBKDF2(password, salt, 4096, 20, sha256));
    }
    // The shim stops with -2 and leaves no key material in the output.
    std::uint8_t out[32];
    // The buffer starts out non-zero so that the zeros expected afterwards can only come from the
    // call itself.
    std::memset(out, 0xEE, sizeof out);
    // The lambda captures nothing, which lets it convert to a plain C function pointer; the
    // context argument is therefore null.
    const auto stop = [](void*) { return 1; };
    EXPECT_EQ(cvl_pbkdf2_hmac_sha256_polled(password.data(), password.size(), salt.data(), salt.size(),
                                            100'000, out, sizeof out, stop, nullptr),
              -2);
    EXPECT_EQ(Bytes(out, out + sizeof out), Bytes(sizeof out, 0));
}

TEST(BackupCryptoShims, RejectArgumentsBeforeAnyWork) {
    std::uint8_t out[64] = {};
    const std::uint8_t pw[1] = {1}, salt[1] = {2}, key[32] = {}, block[16] = {}, iv[16] = {};
    // Both functions have the same signature and must obey the same argument rules, so one loop
    // covers them.
    for (auto derive : {cvl_pbkdf2_hmac_sha1, cvl_pbkdf2_hmac_sha256}) {
        EXPECT_EQ(derive(pw, 1, salt, 1, 1, out, 0), -1);
        EXPECT_EQ(derive(pw, 1, salt, 1, 0, out, 32), -1);
        // A null pointer is refused even when its length is 0. The last line of the loop passes
        // the same zero lengths with real pointers and succeeds, so callers holding an empty
        // buffer must still supply a non-null address.
        EXPECT_EQ(derive(nullptr, 0, salt, 1, 1, out, 32), -1);
        EXPECT_EQ(derive(pw, 1, nullptr, 0, 1, out, 32), -1);
        EXPECT_EQ(derive(pw, 1, salt, 1, 1, nullptr, 32), -1);
        EXPECT_EQ(derive(pw, 0, salt, 0, 1, out, 32), 0); // zero lengths are fine
    }
    EXPECT_EQ(cvl_aes_ecb_block(nullptr, 32, block, out, 0), -1);
    EXPECT_EQ(cvl_aes_ecb_block(key, 32, nullptr, out, 0), -1);
    EXPECT_EQ(cvl_aes_ecb_block(key, 32, block, nullptr, 0), -1);
    // A 24-byte key is valid AES but is refused here, whereas 16 and 32 bytes are accepted.
    EXPECT_EQ(cvl_aes_ecb_block(key, 24, block, out, 0), -1);
    EXPECT_EQ(cvl_aes_ecb_block(key, 16, block, out, 1), 0);

    // The length argument works both ways: on entry it holds the room in the output buffer, on
    // success the number of bytes produced. It has to be reset before a call that follows a
    // changed value.
    std::size_t length = sizeof out;
    EXPECT_EQ(cvl_aes256_cbc_crypt(nullptr, 32, iv, block, 16, out, &length, 0, 0), -1);
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 32, nullptr, block, 16, out, &length, 0, 0), -1);
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 32, iv, block, 16, nullptr, &length, 0, 0), -1);
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 32, iv, block, 16, out, nullptr, 0, 0), -1);
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 24, iv, block, 16, out, &length, 0, 0), -1);
    // Null input is an error only because the length is 16. With length 0 the same pointer is
    // accepted further down and yields 0 bytes.
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 32, iv, nullptr, 16, out, &length, 0, 0), -1);
    EXPECT_EQ(length, sizeof out); // unchanged by every failure
    // One byte less than the 16 that the block needs.
    length = 15;
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 32, iv, block, 16, out, &length, 0, 0), -1); // no room
    EXPECT_EQ(length, 15u);
    length = sizeof out;
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 32, iv, nullptr, 0, out, &length, 0, 0), 0);
    EXPECT_EQ(length, 0u);
    length = sizeof out;
    // With both flags set, the 16-byte input is encrypted with padding. A full block always gains
    // another block of padding, so the result is 32 bytes. This call also shows that a 16-byte key
    // is accepted.
    EXPECT_EQ(cvl_aes256_cbc_crypt(key, 16, iv, block, 16, out, &length, 1, 1), 0);
    EXPECT_EQ(length, 32u);
}

// NIST SP 800-38A, F.1.5 (ECB-AES256) and F.2.2 / F.2.6 (CBC decryption).
TEST(BackupCryptoAES, NISTVectors) {
    // The last argument selects the direction: false decrypts, true encrypts. The next check runs
    // the same pair the other way.
    EXPECT_EQ(BackupCrypto::aesECB(aes256Key, fromHex("f3eed1bdb5d2a03c064b5a7e3db181f8"), false),
              fromHex("6bc1bee22e409f96e93d7e117393172a"));
    EXPECT_EQ(BackupCrypto::aesECB(aes256Key, fromHex("6bc1bee22e409f96e93d7e117393172a"), true),
              fromHex("f3eed1bdb5d2a03c064b5a7e3db181f8"));
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = fromHex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
    // Four blocks are needed to exercise the chaining, since each one after the first depends on
    // the ciphertext block before it. Padding removal, the last argument, must stay off: the
    // plaintext ends in 0x10, which would claim 16 bytes of padding that aren't there.
    EXPECT_EQ(
        BackupCrypto::aesCBC(aes256Key, iv,
                             fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
                                     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"),
                             false, false),
        plain);
    EXPECT_EQ(
        BackupCrypto::aesCBC(aes128Key, iv,
                             fromHex("7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
                                     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"),
                             false, false),
        plain);
}

TEST(BackupCryptoAES, SizesAndPadding) {
    // Bytes(15) in parentheses means fifteen zero bytes, not one byte of value 15; the sizes in
    // this test rely on that.
    expectIOFailure([] { BackupCrypto::aesECB(aes256Key, Bytes(15), false); }, "AES block must be 16 bytes.");
    // The same 24-byte key gives different messages in ECB and CBC, so the two texts can't be
    // merged without changing what callers see.
    expectIOFailure([] { BackupCrypto::aesECB(Bytes(24), Bytes(16), false); }, "AES operation failed.");
    const Bytes zeroIV(BackupCrypto::zeroIV.begin(), BackupCrypto::zeroIV.end());
    expectIOFailure([&] { BackupCrypto::aesCBC(Bytes(24), zeroIV, Bytes(32), false, false); },
                    "AES-CBC used an unexpected key or IV size.");
    expectIOFailure([] { BackupCrypto::aesCBC(aes256Key, Bytes(12), Bytes(32), false, false); },
                    "AES-CBC used an unexpected key or IV size.");
    // Key and IV are fine here; 20 bytes isn't a whole number of blocks, so it is the decryption
    // that fails.
    expectIOFailure([&] { BackupCrypto::aesCBC(aes256Key, zeroIV, Bytes(20), false, false); },
                    "Could not decrypt a backup file.");

    // 21 bytes need 11 bytes of padding to reach 32. Without padding removal all 32 come back,
    // with it the original 21. Encrypting again must reproduce the fixture's ciphertext exactly,
    // which ties the fixture to the zero IV and to this padding.
    const Bytes message = pattern(21, 4);
    const Bytes padded = encrypt(aes256Key, message);
    ASSERT_EQ(padded.size(), 32u);
    EXPECT_EQ(BackupCrypto::aesCBC(aes256Key, zeroIV, padded, false, false).size(), 32u);
    EXPECT_EQ(BackupCrypto::aesCBC(aes256Key, zeroIV, padded, false, true), message);
    EXPECT_EQ(BackupCrypto::aesCBC(aes256Key, zeroIV, message, true, true), padded);
}

// RFC 3394 section 4; the 192-bit key-encryption keys of 4.2 and 4.4 are refused, as backups never use them.
TEST(BackupCryptoUnwrap, RFC3394Vectors) {
    const Bytes kek128 = fromHex("000102030405060708090A0B0C0D0E0F");
    const Bytes kek192 = fromHex("000102030405060708090A0B0C0D0E0F1011121314151617");
    const Bytes kek256 = fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    const struct {
        Bytes kek;
        std::string wrapped, key;
    } table[] = {
        {kek128, "1FA68B0A8112B447 AEF34BD8FB5A7B82 9D3E862371D2CFE5", "00112233445566778899AABBCCDDEEFF"},
        {kek256, "64E8C3F9CE0F5BA2 63E9777905818A2A 93C8191E7D6E8AE7", "00112233445566778899AABBCCDDEEFF"},
        {kek256, "A8F9BC1612C68B3F F6E6F4FBE30E71E4 769C8B80A32CB895 8CD5D17D6B254DA1",
         "00112233445566778899AABBCCDDEEFF0001020304050607"},
        {kek256, "28C9F404C4B810F4 CBCCB35CFB87F826 3F5786E2D80ED326 CBC7F0E71A99F43B FB988B9B7A02DD21",
         "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F"},
    };
    // Unwrapping drops the 8-byte integrity block, so wrapped inputs of 24, 32 and 40 bytes give
    // keys of 16, 24 and 32 bytes.
    for (const auto& row : table)
        EXPECT_EQ(toBytes(BackupCrypto::aesUnwrap(row.kek, fromHex(row.wrapped))), fromHex(row.key))
            << row.wrapped;
    // This wrapped key belongs to this 192-bit key, so the refusal comes from the key size and not
    // from a failed integrity check. It's still reported as a wrong password.
    expectWrongPassword([&] {
        BackupCrypto::aesUnwrap(kek192, fromHex("96778B25AE6CA435 F92B5B97C050AED2 468AB8A17AD84E5D"));
    });
}

TEST(BackupCryptoUnwrap, WrongInputsAllReadAsAWrongPassword) {
    const Bytes kek = fromHex("000102030405060708090A0B0C0D0E0F");
    const Bytes wrapped = fromHex("1FA68B0A8112B447 AEF34BD8FB5A7B82 9D3E862371D2CFE5");
    // One flipped bit in any of the 24 bytes must be noticed, whether it falls in the first 8-byte
    // block or in the wrapped key itself.
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        Bytes changed = wrapped;
        changed[i] ^= 0x01;
        expectWrongPassword([&] { BackupCrypto::aesUnwrap(kek, changed); });
    }
    Bytes otherKek = kek;
    otherKek[15] ^= 0x80;
    // Wrong sizes must give the same error as a wrong key. 16 bytes is too short because key wrap
    // needs at least two 8-byte blocks of key besides the integrity block, 24 in total, and 25
    // bytes isn't a multiple of 8.
    const struct {
        Bytes kek, wrapped;
    } table[] = {
        {otherKek, wrapped},                                 // wrong key
        {Bytes(kek.begin(), kek.end() - 1), wrapped},        // 15-byte key
        {Bytes(24, 0), wrapped},                             // 24-byte key
        {kek, Bytes(wrapped.begin(), wrapped.begin() + 16)}, // too short
        {kek, Bytes(25, 0xA6)},                              // not whole semiblocks
        {kek, {}},
    };
    for (const auto& row : table)
        expectWrongPassword([&] { BackupCrypto::aesUnwrap(row.kek, row.wrapped); });
}

TEST(BackupCryptoUnwrap, UndoesOpenSSLKeyWrap) {
    for (std::size_t length : {16, 24, 32, 64}) {
        const Bytes kek = pattern(32, 1), key = pattern(length, 2);
        EXPECT_EQ(toBytes(BackupCrypto::aesUnwrap(kek, corvale::testing::KeyBagFixture::wrapKey(kek, key))),
                  key);
    }
}

TEST(BackupCryptoPadding, PKCS7Unpad) {
    // No value means invalid padding, while an empty Bytes is a valid result, as for sixteen bytes
    // of 16. The last byte is the count and must be 1 to 16 and no larger than the input: {4, 4,
    // 4} claims 4 bytes of 3. Every counted byte must match, so {9, 3, 2, 3} fails on its middle 2
    // although the first and last of the three are right. The input needn't be a multiple of 16.
    const struct {
        Bytes input;
        std::optional<Bytes> result;
    } table[] = {
        {{}, std::nullopt},
        {{1, 2, 0}, std::nullopt},
        {Bytes(17, 17), std::nullopt},
        {{4, 4, 4}, std::nullopt},
        {{9, 9, 2, 3}, std::nullopt},
        {{9, 3, 2, 3}, std::nullopt},
        {{7, 8, 3, 3, 3}, Bytes{7, 8}},
        {Bytes(16, 16), Bytes{}},
        {{5, 1}, Bytes{5}},
    };
    for (const auto& row : table)
        EXPECT_EQ(BackupCrypto::pkcs7Unpad(row.input), row.result) << row.input.size();
}

TEST(BackupCryptoPayload, DecryptsWholeBlocksThenCutsOrUnpads) {
    const Bytes key = pattern(32, 3);
    const Bytes message = pattern(27, 5);
    const Bytes ciphertext = encrypt(key, message); // 32 bytes, 5 of padding
    Bytes withPadding = message;
    withPadding.insert(withPadding.end(), 5, 5);
    Bytes trailing = ciphertext;
    trailing.insert(trailing.end(), 8, 0x77);

    // With less than one whole block there is nothing to decrypt, so the result is empty even for
    // a 7-byte key.
    EXPECT_TRUE(
        BackupCrypto::decryptBackupPayload(Bytes(7), Bytes(15), std::nullopt).empty()); // key not tested
    // An expected size from 0 to the 32 decrypted bytes is a plain cut with no unpadding, so 10
    // keeps 10 bytes and 32 keeps the five padding bytes. A size that can't be met, such as 33 or
    // -1, is ignored and the padding is removed as if no size were given.
    const struct {
        Bytes ciphertext;
        std::optional<std::int64_t> expectedSize;
        Bytes result;
    } table[] = {
        {ciphertext, std::nullopt, message},
        {trailing, std::nullopt, message}, // the partial block is ignored
        {ciphertext, 0, {}},
        {ciphertext, 10, Bytes(message.begin(), message.begin() + 10)},
        {ciphertext, 32, withPadding},
        {ciphertext, 33, message},
        {ciphertext, -1, message},
    };
    // The label -99 marks an absent size, which keeps it apart from the row that really passes -1.
    for (const auto& row : table)
        EXPECT_EQ(BackupCrypto::decryptBackupPayload(key, row.ciphertext, row.expectedSize), row.result)
            << row.ciphertext.size() << " " << row.expectedSize.value_or(-99);

    const Bytes unpadded = pattern(48, 6); // last byte is not valid padding
    ASSERT_FALSE(BackupCrypto::pkcs7Unpad(unpadded));
    // When the padding is invalid and no size is given, the default is to return every decrypted
    // byte rather than fail.
    EXPECT_EQ(BackupCrypto::decryptBackupPayload(key, encrypt(key, unpadded, false), std::nullopt), unpadded);
    // A single whole block is enough for the key size to be checked, unlike the 15-byte case
    // above.
    expectIOFailure([] { BackupCrypto::decryptBackupPayload(Bytes(24), Bytes(16), std::nullopt); },
                    "AES-CBC used an unexpected key or IV size.");
}

TEST(BackupCryptoPayload, ChainedDecryptionMatchesOneCall) {
    const Bytes key = pattern(16, 7);
    const Bytes ciphertext = encrypt(key, pattern(64, 8), false);
    std::array<std::uint8_t, 16> chain{};
    // Input that isn't whole blocks gives an empty result instead of an error, and the chain must
    // stay untouched so that a later call can still continue from it.
    EXPECT_TRUE(BackupCrypto::cbcDecryptRaw(key, chain, Bytes(20, 1)).empty());
    EXPECT_TRUE(BackupCrypto::cbcDecryptRaw(key, chain, {}).empty());
    EXPECT_EQ(chain, BackupCrypto::zeroIV);

    // The cut lies on a block boundary. The first call must leave ciphertext bytes 16 to 31 in the
    // chain, or the first block of the second call would come out wrong.
    Bytes joined = BackupCrypto::cbcDecryptRaw(key, chain, ByteView(ciphertext).first(32));
    const Bytes second = BackupCrypto::cbcDecryptRaw(key, chain, ByteView(ciphertext).subspan(32));
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, pattern(64, 8));
    EXPECT_TRUE(std::equal(chain.begin(), chain.end(), ciphertext.end() - 16));
}

// Both paths of decryptFile must write exactly what the whole-file rule gives, on each side of the limit.
TEST(BackupCryptoFile, StreamedAndWholeFileOutputsAgreeAtTheLimit) {
    TempDir dir;
    const Bytes key = pattern(32, 11);
    const struct {
        std::size_t plainSize;
        bool pad;
        std::size_t extraBytes;
    } sources[] = {
        {3'999'990, true, 0},  // 4,000,000 bytes: the whole-file path
        {3'999'990, true, 1},  // 4,000,001 bytes: streamed, one stray trailing byte
        {4'000'000, true, 0},  // 4,000,016 bytes: the padding is a block of its own
        {8'999'999, true, 0},  // 9,000,000 bytes
        {4'000'032, false, 0}, // no valid padding: written whole
    };
    // Padding fills up to the next multiple of 16, which is how the sizes in the table arise:
    // 3,999,990 bytes gain 10 and 8,999,999 gain 1, but 4,000,000 is already a multiple and gains
    // a full 16.
    for (const auto& source : sources) {
        const Bytes plain = pattern(source.plainSize, static_cast<std::uint32_t>(source.plainSize));
        Bytes cipher = encrypt(key, plain, source.pad);
        cipher.insert(cipher.end(), source.extraBytes, 0x42);
        const fs::path from = dir / "source";
        writeBytes(from, cipher);
        const auto total = static_cast<std::int64_t>(cipher.size());
        // Absent, 0, within the first read, just past it, the plaintext's size, every decrypted byte (padding
        // kept), and more than the file holds.
        const std::int64_t decrypted = total / 16 * 16;
        for (std::optional<std::int64_t> expected :
             {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{100},
              std::optional<std::int64_t>{262'145}, std::optional<std::int64_t>(plain.size()),
              std::optional<std::int64_t>(decrypted), std::optional<std::int64_t>(total + 1)}) {
            const fs::path to = dir / "plain";
            BackupCrypto::decryptFile(from, to, key, expected);
            const Bytes written = readBytes(to);
            // Here file decryption is checked against the in-memory rule, so an error common to
            // both would pass. The comparison with the original plaintext below covers the sizes
            // for which the result must be exactly that.
            EXPECT_EQ(written, BackupCrypto::decryptBackupPayload(key, cipher, expected))
                << cipher.size() << " bytes, expected " << expected.value_or(-1);
            if (!expected || *expected == static_cast<std::int64_t>(plain.size()) || *expected > total) {
                EXPECT_TRUE(written == plain) << cipher.size();
            }
            // Comparing an empty optional with a number is simply false, so the absent case skips
            // this check without a separate test.
            if (expected == 100) {
                EXPECT_EQ(written.size(), 100u);
            }
        }
    }
    // Nothing but the source and the output: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(BackupCryptoFile, FailuresLeaveTheDestinationAsItWas) {
    TempDir dir;
    const Bytes key = pattern(32, 12);
    const fs::path to = dir / "plain";
    // 1,000 bytes encrypt to 1,008 and take the whole-file path; 5,000,000 encrypt to 5,000,016
    // and are streamed. Each path has to keep the old destination by itself.
    for (std::size_t size : {std::size_t{1000}, std::size_t{5'000'000}}) {
        const fs::path from = dir / ("source-" + std::to_string(size));
        writeBytes(from, encrypt(key, pattern(size, 1)));
        writeBytes(to, text("old content"));
        BackupCrypto::decryptFile(from, to, key, std::nullopt); // replaces an existing destination
        EXPECT_EQ(readBytes(to), pattern(size, 1));

        writeBytes(to, text("old content"));
        // The key size is checked even when the expected size is 0 and no output byte would be
        // needed.
        for (std::optional<std::int64_t> expected :
             {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}})
            expectIOFailure([&] { BackupCrypto::decryptFile(from, to, Bytes(24), expected); },
                            "AES-CBC used an unexpected key or IV size.");
        EXPECT_EQ(readBytes(to), text("old content"));
        // Removing the source leaves the destination as the only entry, which the final count of 1
        // depends on.
        fs::remove(from);
    }
    EXPECT_THROW(BackupCrypto::decryptFile(dir / "missing", to, key, std::nullopt), fs::filesystem_error);
    EXPECT_EQ(readBytes(to), text("old content"));
    // The source here is the temporary folder itself. The check names the base class
    // std::system_error, which also accepts a filesystem_error.
    EXPECT_THROW(BackupCrypto::decryptFile(dir.path(), to, key, std::nullopt), std::system_error); // a folder
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(BackupCryptoPayload, InPlaceChainedDecryptionMatchesOneCall) {
    const Bytes key = pattern(16, 13);
    const Bytes plain = pattern(96, 14);
    const Bytes ciphertext = encrypt(key, plain, false);
    Bytes pieces = ciphertext;
    std::array<std::uint8_t, 16> chain = BackupCrypto::zeroIV;
    BackupCrypto::cbcDecryptInPlace(key, chain, std::span(pieces).first(48));
    // An empty piece must leave the chain alone, otherwise the piece that follows would decrypt
    // wrongly.
    BackupCrypto::cbcDecryptInPlace(key, chain, std::span(pieces).subspan(48, 0));
    // The first block of this piece needs the ciphertext block before it, which the first call has
    // already overwritten with plaintext. It can only come from the chain, so that block has to be
    // saved before decrypting in place.
    BackupCrypto::cbcDecryptInPlace(key, chain, std::span(pieces).subspan(48));
    EXPECT_EQ(pieces, plain);
    EXPECT_TRUE(std::equal(chain.begin(), chain.end(), ciphertext.end() - 16));

    Bytes partial(20);
    // Unlike cbcDecryptRaw, which returns nothing for 20 bytes, the in-place form throws on a
    // partial block.
    expectIOFailure([&] { BackupCrypto::cbcDecryptInPlace(key, chain, partial); },
                    "Could not decrypt a backup file.");
    expectIOFailure([&] { BackupCrypto::cbcDecryptInPlace(Bytes(24), chain, std::span(partial).first(16)); },
                    "AES-CBC used an unexpected key or IV size.");
}

// Strict mode fails where the lenient one would keep padding-less bytes, on both paths of decryptFile.
TEST(BackupCryptoFile, StrictPaddingFailsWithoutWriting) {
    TempDir dir;
    const Bytes key = pattern(32, 15);
    const fs::path from = dir / "source", to = dir / "plain";
    const auto strict = BackupCrypto::PaddingCheck::strict;
    // Both sizes are multiples of 16, so they can be encrypted without padding, and they fall on
    // either side of the streaming limit.
    for (const std::size_t size : {std::size_t{1008}, std::size_t{5'000'000}}) {
        SCOPED_TRACE(size);
        Bytes unpadded = pattern(size, 16);
        unpadded.back() = 0; // no padding ends in 0
        // Strictness matters only when the padding decides the length. An expected size equal to
        // the decrypted size is used as it is, so the last row succeeds without padding, whereas
        // one byte more can't be met and sends the decision back to the padding, which fails.
        const struct {
            Bytes cipher;
            std::optional<std::int64_t> expected;
            std::optional<Bytes> written; // absent: throws
        } cases[] = {
            {encrypt(key, pattern(size, 17)), std::nullopt, pattern(size, 17)},
            {encrypt(key, unpadded, false), std::nullopt, std::nullopt},
            {encrypt(key, unpadded, false), static_cast<std::int64_t>(size) + 1, std::nullopt}, // unusable
            {encrypt(key, unpadded, false), static_cast<std::int64_t>(size), unpadded},
        };
        for (const auto& c : cases) {
            writeBytes(from, c.cipher);
            writeBytes(to, text("old content"));
            if (c.written) {
                BackupCrypto::decryptFile(from, to, key, c.expected, strict);
                EXPECT_EQ(readBytes(to), *c.written);
            } else {
                expectIOFailure([&] { BackupCrypto::decryptFile(from, to, key, c.expected, strict); },
                                "Could not decrypt a backup file.");
                EXPECT_EQ(readBytes(to), text("old content"));
                // Running the same input in the default mode shows that the padding check caused
                // the failure and not the key or the ciphertext.
                BackupCrypto::decryptFile(from, to, key, c.expected); // lenient: every byte kept
                EXPECT_EQ(readBytes(to), unpadded);
            }
        }
    }
    // An empty stored file has no padding; only a recorded size of 0 makes it a valid empty file.
    writeBytes(from, Bytes{});
    expectIOFailure([&] { BackupCrypto::decryptFile(from, to, key, std::nullopt, strict); },
                    "Could not decrypt a backup file.");
    // The destination still holds the unpadded bytes of the last loop case, so an empty file
    // afterwards proves that it was really replaced.
    BackupCrypto::decryptFile(from, to, key, 0, strict);
    EXPECT_TRUE(readBytes(to).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}
