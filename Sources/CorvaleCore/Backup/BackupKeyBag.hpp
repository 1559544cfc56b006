#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Backup/BackupCrypto.hpp"
#include "Model/ExportProgress.hpp"

namespace corvale {

/// One protection-class key of a key bag.
struct BackupClassKey {
    Bytes uuid;
    std::uint32_t clas = 0;
    /// Wrapping flags; the bit of value 2 marks a key wrapped with the password key.
    std::uint32_t wrap = 0;
    std::uint32_t keyType = 0;
    Bytes wrappedKey;
    /// Set by BackupKeyBag::unlock for each class key it unwraps; wiped when released.
    std::optional<SecretBytes> unwrappedKey;

    friend bool operator==(const BackupClassKey&, const BackupClassKey&) = default;
};

/// The key bag of an encrypted backup (Manifest.plist "BackupKeyBag"), parsed and, after unlock, holding
/// its unwrapped class keys.
struct BackupKeyBag {
    std::uint32_t type = 1;
    Bytes uuid;
    std::uint32_t wrap = 0;
    Bytes salt;
    std::int64_t iterations = 0;
    std::optional<Bytes> doubleSalt;
    std::optional<std::int64_t> doubleIterations;
    std::map<std::uint32_t, BackupClassKey> classKeys;

    /// Reads the tag-length-value bytes into a locked bag. Throws CorvaleError::ioFailure "The backup key bag
    /// is truncated." or "This encrypted backup is missing a usable key bag." (no salt, iterations 0 or no
    /// class key).
    static BackupKeyBag parse(ByteView bytes);

    /// Derives the password key (SHA-256 stage with the second salt when present, then SHA-1) and unwraps
    /// every class key marked with WRAP bit 2. Throws CorvaleError::cancelled (checked before, between and
    /// after the derivations, and every few thousand rounds inside them), CorvaleError::wrongBackupPassword,
    /// or the errors of the derivation.
    void unlock(const std::string& password, const CancellationCheck& isCancelled = {});

    /// The number of class keys that hold an unwrapped key.
    std::size_t unwrappedClassKeyCount() const;

    /// The unwrapped key of a class. Throws CorvaleError::ioFailure "This backup is missing protection class
    /// <n>." when the class is absent or not unwrapped.
    SecretBytes key(std::uint32_t forClass) const;

    /// Unwraps a persistent key (4-byte little-endian class, then an RFC 3394 wrapped key) with its class
    /// key. Throws ioFailure "A backup file is missing its encryption key." for fewer than 8 bytes; errors of
    /// key(forClass) and aesUnwrap pass through.
    SecretBytes unwrapPersistentKey(ByteView persistentKey) const;

    /// The protection class of a persistent key; absent for fewer than 4 bytes.
    static std::optional<std::uint32_t> protectionClass(ByteView ofPersistentKey);

    friend bool operator==(const BackupKeyBag&, const BackupKeyBag&) = default;
};

} // namespace corvale
