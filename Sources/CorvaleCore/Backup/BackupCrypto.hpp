#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Backup/SecretBytes.hpp"
#include "Model/ExportProgress.hpp"

namespace corvale {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

/// The cryptographic operations of encrypted backups, over the BackupCryptoC shims. Stateless; every
/// failure is a CorvaleError (file-system failures of decryptFile pass through as they are). Keys are 16
/// or 32 bytes. No key or password ever appears in an error text.
namespace BackupCrypto {

/// The all-zero initialisation vector of every backup decryption.
inline constexpr std::array<std::uint8_t, 16> zeroIV{};
/// The default integrity value of RFC 3394.
inline constexpr std::array<std::uint8_t, 8> rfc3394IV{0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};

/// Sources up to and including this size are decrypted in memory; larger ones are streamed.
inline constexpr std::int64_t wholeFileLimit = 4'000'000;
/// The read size of the streamed path.
inline constexpr std::size_t streamReadSize = 262'144;

/// PBKDF2 with HMAC-SHA256 (`sha256`) or HMAC-SHA1: `keyLength` bytes derived from the password and salt.
/// Throws CorvaleError::ioFailure "Could not derive the backup key." for an iteration count or key length
/// not above 0 (or an iteration count beyond 32 bits), an empty salt, or a failed derivation.
/// `isCancelled` is polled every few thousand rounds; its first true answer ends the derivation with
/// CorvaleError::cancelled (an exception it throws passes through).
SecretBytes pbkdf2(ByteView password, ByteView salt, std::int64_t iterations, std::int64_t keyLength,
                   bool sha256, const CancellationCheck& isCancelled = {});

/// One AES block in ECB mode. Throws ioFailure "AES block must be 16 bytes." for another block size and
/// "AES operation failed." when the cipher fails (a key that is neither 16 nor 32 bytes included).
Bytes aesECB(ByteView key, ByteView block, bool encrypt);

/// RFC 3394 key unwrap with the default integrity value. Throws CorvaleError::wrongBackupPassword for a
/// key-encryption key that is not 16 or 32 bytes, a wrapped key shorter than 24 bytes or not a multiple of
/// 8, or an integrity value that does not match (a wrong key shows this way).
SecretBytes aesUnwrap(ByteView kek, ByteView wrapped);

/// AES-CBC over the input, with PKCS#7 padding when `pkcs7`. Throws ioFailure "AES-CBC used an unexpected
/// key or IV size." for a bad key or vector size and "Could not decrypt a backup file." when the cipher
/// fails (for instance input that is not whole blocks without padding).
Bytes aesCBC(ByteView key, ByteView iv, ByteView input, bool encrypt, bool pkcs7);

/// The bytes without their PKCS#7 padding; absent when the padding is not valid. Never throws.
std::optional<Bytes> pkcs7Unpad(ByteView bytes);

/// The length of the PKCS#7 padding that ends the bytes (1 to 16); absent when it is not valid (empty input
/// included). Never throws.
std::optional<std::size_t> pkcs7PaddingLength(ByteView bytes);

/// Decrypts backup data (AES-CBC, zero vector, whole blocks only; trailing partial block ignored), then cuts
/// it to `expectedSize` when that is usable (0 to the decrypted length), else strips valid padding.
/// Fewer than 16 bytes give an empty result without touching the key. Errors of aesCBC pass through.
Bytes decryptBackupPayload(ByteView key, ByteView ciphertext, std::optional<std::int64_t> expectedSize);

/// Decrypts whole CBC blocks with the running chaining value `iv`, which then becomes the last ciphertext
/// block. An empty or partial-block ciphertext gives an empty result and leaves `iv` unchanged.
Bytes cbcDecryptRaw(ByteView key, std::array<std::uint8_t, 16>& iv, ByteView ciphertext);

/// Decrypts whole CBC blocks in place with the running chaining value `iv`, which then becomes the last
/// ciphertext block; empty input does nothing. Throws as aesCBC does, and ioFailure "Could not decrypt a
/// backup file." for input that is not whole blocks.
void cbcDecryptInPlace(ByteView key, std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> blocks);

/// How decryptFile treats a file whose expected size is absent or unusable.
enum class PaddingCheck {
    lenient, ///< strips valid padding, keeps every decrypted byte otherwise
    strict,  ///< strips valid padding, fails (ioFailure "Could not decrypt a backup file.") otherwise
};

/// Writes to `to` exactly what decryptBackupPayload gives for the whole content of `from`. Sources above
/// wholeFileLimit are streamed in bounded memory. Either way the output goes to a temporary file beside
/// `to` that replaces it only on success and gets `permissions` less the umask; on failure `to` is left as
/// it was. A source that is not a regular file is refused without being read (EINVAL; EISDIR for a folder).
/// Throws the errors of the decryption and the file system's own (std::filesystem::filesystem_error naming
/// `from` when it cannot be read and `to` when it cannot be written).
/// With PaddingCheck::strict, a source without a usable expected size must end in valid padding (so it holds
/// at least one whole block); otherwise nothing is written and `to` stays as it was.
void decryptFile(const std::filesystem::path& from, const std::filesystem::path& to, ByteView key,
                 std::optional<std::int64_t> expectedSize, PaddingCheck padding = PaddingCheck::lenient,
                 std::filesystem::perms permissions = static_cast<std::filesystem::perms>(0644));

} // namespace BackupCrypto

} // namespace corvale
