/*
 * Turns the property list stored with a manifest row into a file size and a persistent key.
 * metadata parses the bytes, finds the archive's object table and follows "$top" to the root
 * record, from which it reads both values. The helpers signal anything absent or of the wrong type
 * with null or nullopt, so malformed archives lead to the byte scan instead of an error. The
 * pointers they pass along point into the parsed archive, which has to outlive them.
 */
#include "Backup/MBFileArchive.hpp"

#include <string_view>

#include "Backup/PlistSupport.hpp"
#include "Support/Numbers.hpp"

namespace corvale::MBFileArchive {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A persistent key is a 4-byte protection class followed by a 40-byte wrapped key.
constexpr std::size_t persistentKeyLength = 44;
// Shorter key data is no wrapped key; such an archive is treated as if it stated none.
constexpr std::size_t minimumKeyLength = 8;

std::optional<std::int64_t> int64(const PlistValue* value) {
    if (!value)
        return std::nullopt;
    if (auto* integer = value->get<std::int64_t>())
        return *integer;
    // The size or index may be stored as a real, in which case its fraction is dropped.
    if (auto* real = value->get<double>())
        return Numbers::truncatedInt64(*real);
    return std::nullopt;
}

// Only bare numbers and the XML form's {"CF$UID": n} dictionaries count as references. The binary
// format's own UID values do not: such archives are read through object 1, where MBFile archives keep
// the file's record, and get their key from the scan.
std::optional<std::int64_t> uidValue(const PlistValue* value) {
    if (!value)
        return std::nullopt;
    // A dictionary without "CF$UID" yields nullopt, because int64 accepts the null look-up result.
    if (auto* dictionary = value->get<PlistDictionary>())
        return int64(PlistSupport::find(*dictionary, "CF$UID"));
    return int64(value);
}

const PlistArray* keyedObjects(const PlistValue& archive) {
    const auto* dictionary = archive.get<PlistDictionary>();
    if (!dictionary)
        return nullptr;
    const PlistValue* objects = PlistSupport::find(*dictionary, "$objects");
    return objects ? objects->get<PlistArray>() : nullptr;
}

const PlistValue* object(const PlistArray& objects, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= objects.size())
        return nullptr;
    return &objects[static_cast<std::size_t>(index)];
}

// Call this only after keyedObjects has succeeded on the same archive: the dictionary pointer is
// dereferenced unchecked. A missing "root" reference falls back to object 1.
const PlistDictionary* keyedRoot(const PlistValue& archive, const PlistArray& objects) {
    const PlistValue* top = PlistSupport::find(*archive.get<PlistDictionary>(), "$top");
    const auto* topDictionary = top ? top->get<PlistDictionary>() : nullptr;
    if (!topDictionary)
        return nullptr;
    const std::int64_t index = uidValue(PlistSupport::find(*topDictionary, "root")).value_or(1);
    const PlistValue* root = object(objects, index);
    return root ? root->get<PlistDictionary>() : nullptr;
}

const Bytes* data(const PlistValue* value) {
    if (!value)
        return nullptr;
    if (auto* bytes = value->get<Bytes>())
        return bytes;
    // Archived data objects wrap their bytes in a dictionary, so both the bare and the wrapped
    // form are accepted.
    if (auto* dictionary = value->get<PlistDictionary>())
        for (const char* key : {"NS.data", "NS.bytes"})
            if (const PlistValue* entry = PlistSupport::find(*dictionary, key))
                if (auto* bytes = entry->get<Bytes>())
                    return bytes;
    return nullptr;
}

std::optional<Bytes> firstPersistentKey(std::span<const std::uint8_t> blob) {
    if (blob.size() < persistentKeyLength)
        return std::nullopt;
    // The scan moves one byte at a time because the key may start at any offset. For bytes 00 03
    // 00 00 00, offset 0 reads 768 and is rejected, while offset 1 reads 3 and is taken if 44
    // bytes remain from there. The first match wins.
    for (std::size_t offset = 0; offset + persistentKeyLength <= blob.size(); ++offset) {
        const std::uint32_t protectionClass = static_cast<std::uint32_t>(blob[offset]) |
                                              static_cast<std::uint32_t>(blob[offset + 1]) << 8 |
                                              static_cast<std::uint32_t>(blob[offset + 2]) << 16 |
                                              static_cast<std::uint32_t>(blob[offset + 3]) << 24;
        if (protectionClass >= 1 && protectionClass <= 12) {
            const auto key = blob.subspan(offset, persistentKeyLength);
            return Bytes(key.begin(), key.end());
        }
    }
    return std::nullopt;
}

std::optional<PlistValue> parsed(std::span<const std::uint8_t> blob) {
    try {
        return PlistSupport::parse(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    } catch (const PlistParseError&) {
        return std::nullopt;
    }
}

} // namespace

Metadata metadata(std::span<const std::uint8_t> from) {
    const std::optional<PlistValue> archive = parsed(from);
    const PlistArray* objects = archive ? keyedObjects(*archive) : nullptr;
    const PlistDictionary* root = objects ? keyedRoot(*archive, *objects) : nullptr;
    if (!root)
        return Metadata{firstPersistentKey(from), std::nullopt};

    Metadata result;
    const PlistValue* size = PlistSupport::find(*root, "Size");
    // "size" is consulted only when "Size" is absent; a "Size" that is not a number leaves the
    // size empty.
    result.size = int64(size ? size : PlistSupport::find(*root, "size"));

    const PlistValue* keyEntry = PlistSupport::find(*root, "EncryptionKey");
    const Bytes* key = data(keyEntry);
    // The entry held no bytes itself, so it is tried as a reference into the object table.
    if (!key)
        if (const std::optional<std::int64_t> index = uidValue(keyEntry))
            key = data(object(*objects, *index));
    // A stated key is kept at its full length, whatever that is from 8 bytes up; only shorter or
    // unreadable ones trigger the scan.
    if (key && key->size() >= minimumKeyLength)
        result.encryptionKey = *key;
    else
        result.encryptionKey = firstPersistentKey(from);
    return result;
}

} // namespace corvale::MBFileArchive
