#include "Backup/BackupKeyBag.hpp"

#include <string_view>

#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"

namespace corvale {

namespace {

// The caller guarantees four readable bytes at the offset; nothing is checked here.
std::uint32_t readUInt32BE(ByteView bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

// 4 bytes are a big-endian number; 8 bytes a 64-bit one of which only the low half counts; anything else 0.
std::uint32_t integer(ByteView value) {
    if (value.size() == 4)
        return readUInt32BE(value, 0);
    // For the bytes 00 00 00 00 00 00 27 10 the read starts at offset 4 and gives 10000.
    if (value.size() == 8)
        return readUInt32BE(value, 4);
    return 0;
}

// Compares exactly four bytes, so the tag needs at least four characters and the offset four bytes
// after it.
bool isTag(ByteView bytes, std::size_t offset, std::string_view tag) {
    for (std::size_t i = 0; i < 4; ++i)
        if (bytes[offset + i] != static_cast<std::uint8_t>(tag[i]))
            return false;
    return true;
}

bool isCancelledNow(const CancellationCheck& isCancelled) { return isCancelled && isCancelled(); }

} // namespace

BackupKeyBag BackupKeyBag::parse(ByteView bytes) {
    BackupKeyBag bag;
    std::optional<BackupClassKey> current;
    bool bagUUIDSeen = false;
    auto store = [&bag](BackupClassKey&& key) {
        const std::uint32_t clas = key.clas;
        bag.classKeys.insert_or_assign(clas, std::move(key));
    };

    std::size_t position = 0;
    while (position + 8 <= bytes.size()) {
        const std::uint64_t length = readUInt32BE(bytes, position + 4);
        const std::uint64_t end = position + 8 + length;
        if (end > bytes.size())
            throw FailureMessages::ioFailure(FailureMessages::Id::keyBagTruncated);
        const ByteView value = bytes.subspan(position + 8, static_cast<std::size_t>(length));
        const Bytes valueBytes(value.begin(), value.end());

        if (isTag(bytes, position, "TYPE")) {
            bag.type = integer(value);
        } else if (isTag(bytes, position, "UUID")) {
            if (!bagUUIDSeen) {
                bag.uuid = valueBytes;
                bagUUIDSeen = true;
            } else {
                if (current)
                    store(std::move(*current));
                current = BackupClassKey{};
                current->uuid = valueBytes;
            }
        } else if (isTag(bytes, position, "WRAP")) {
            (current ? current->wrap : bag.wrap) = integer(value);
        } else if (isTag(bytes, position, "SALT")) {
            bag.salt = valueBytes;
        } else if (isTag(bytes, position, "ITER")) {
            bag.iterations = integer(value);
        } else if (isTag(bytes, position, "DPSL")) {
            bag.doubleSalt = valueBytes;
        } else if (isTag(bytes, position, "DPIC")) {
            bag.doubleIterations = integer(value);
        } else if (current && isTag(bytes, position, "CLAS")) {
            current->clas = integer(value);
        } else if (current && isTag(bytes, position, "KTYP")) {
            current->keyType = integer(value);
        } else if (current && isTag(bytes, position, "WPKY")) {
            current->wrappedKey = valueBytes;
        }
        position = static_cast<std::size_t>(end);
    }
    if (current)
        store(std::move(*current));

    if (bag.salt.empty() || bag.iterations == 0 || bag.classKeys.empty())
        throw FailureMessages::ioFailure(FailureMessages::Id::keyBagUnusable);
    return bag;
}

void BackupKeyBag::unlock(const std::string& password, const CancellationCheck& isCancelled) {
    if (isCancelledNow(isCancelled))
        throw CorvaleError::cancelled();
    const ByteView passwordBytes(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());

    SecretBytes passwordKey;
    // The extra stage runs only with a non-empty second salt and a positive round count; a DPIC
    // value of odd size was parsed as 0 and so falls back to the single stage. The 32 bytes of the
    // first stage serve as the password of the second.
    if (doubleSalt && !doubleSalt->empty() && doubleIterations && *doubleIterations > 0) {
        const SecretBytes first =
            BackupCrypto::pbkdf2(passwordBytes, *doubleSalt, *doubleIterations, 32, true, isCancelled);
        if (isCancelledNow(isCancelled))
            throw CorvaleError::cancelled();
        passwordKey = BackupCrypto::pbkdf2(first, salt, iterations, 32, false, isCancelled);
    } else {
        passwordKey = BackupCrypto::pbkdf2(passwordBytes, salt, iterations, 32, false, isCancelled);
    }
    if (isCancelledNow(isCancelled))
        throw CorvaleError::cancelled();

    std::size_t unwrapped = 0;
    for (auto& [clas, classKey] : classKeys) {
        // A wrap value of 3 contains the bit 2 and is unwrapped; a value of 1 does not, so that
        // class stays without an unwrapped key.
        if ((classKey.wrap & 2) == 0)
            continue;
        classKey.unwrappedKey = BackupCrypto::aesUnwrap(passwordKey, classKey.wrappedKey);
        ++unwrapped;
    }
    if (unwrapped == 0)
        throw CorvaleError::wrongBackupPassword();
}

std::size_t BackupKeyBag::unwrappedClassKeyCount() const {
    std::size_t count = 0;
    for (const auto& [clas, classKey] : classKeys)
        count += classKey.unwrappedKey ? 1 : 0;
    return count;
}

SecretBytes BackupKeyBag::key(std::uint32_t forClass) const {
    const auto found = classKeys.find(forClass);
    if (found == classKeys.end() || !found->second.unwrappedKey)
        throw FailureMessages::ioFailure(FailureMessages::Id::protectionClassMissing,
                                         {std::to_string(forClass)});
    return *found->second.unwrappedKey;
}

SecretBytes BackupKeyBag::unwrapPersistentKey(ByteView persistentKey) const {
    if (persistentKey.size() < 8)
        throw FailureMessages::ioFailure(FailureMessages::Id::fileKeyMissing);
    const SecretBytes classKey = key(*protectionClass(persistentKey));
    return BackupCrypto::aesUnwrap(classKey, persistentKey.subspan(4));
}

std::optional<std::uint32_t> BackupKeyBag::protectionClass(ByteView ofPersistentKey) {
    if (ofPersistentKey.size() < 4)
        return std::nullopt;
    // The bytes 03 00 00 00 give class 3. Each byte is widened before the shift, so the top one
    // cannot run into a sign bit.
    return static_cast<std::uint32_t>(ofPersistentKey[0]) |
           static_cast<std::uint32_t>(ofPersistentKey[1]) << 8 |
           static_cast<std::uint32_t>(ofPersistentKey[2]) << 16 |
           static_cast<std::uint32_t>(ofPersistentKey[3]) << 24;
}

} // namespace corvale
