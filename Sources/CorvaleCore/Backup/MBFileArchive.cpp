#include "Backup/MBFileArchive.hpp"

#include <string_view>

#include "Backup/PlistSupport.hpp"
#include "Support/Numbers.hpp"

namespace corvale::MBFileArchive {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A persistent key is a 4-byte protection class followed by a 40-byte wrapped key.
constexpr std::size_t persistentKeyLength = 44;
// Shorter key data is no wrapped key; such an archive is treated as if it stated none.
constexpr std::size_t minimumKeyLength = 8;

// The archive is read in place: only a handful of its values matter, and a backup holds tens of
// thousands of these blobs.

std::optional<std::int64_t> int64(PlistNode value) {
    if (const auto integer = value.integer())
        return integer;
    if (const auto real = value.real())
        return Numbers::truncatedInt64(*real);
    return std::nullopt;
}

// Only bare numbers and the XML form's {"CF$UID": n} dictionaries count as references. The binary
// format's own UID values do not: such archives are read through object 1, where MBFile archives keep
// the file's record, and get their key from the scan.
std::optional<std::int64_t> uidValue(PlistNode value) {
    if (value.isDictionary())
        return int64(value["CF$UID"]);
    return int64(value);
}

PlistNode object(PlistNode objects, std::int64_t index) {
    if (index < 0)
        return {};
    return objects.item(static_cast<std::size_t>(index));
}

PlistNode keyedRoot(PlistNode top, PlistNode objects) {
    if (!top.isDictionary())
        return {};
    const std::int64_t index = uidValue(top["root"]).value_or(1);
    const PlistNode root = object(objects, index);
    return root.isDictionary() ? root : PlistNode();
}

std::optional<ByteView> data(PlistNode value) {
    if (const auto bytes = value.data())
        return bytes;
    if (value.isDictionary())
        for (const char* key : {"NS.data", "NS.bytes"})
            if (const auto bytes = value[key].data())
                return bytes;
    return std::nullopt;
}

std::optional<Bytes> firstPersistentKey(ByteView blob) {
    if (blob.size() < persistentKeyLength)
        return std::nullopt;
    for (std::size_t offset = 0; offset + persistentKeyLength <= blob.size(); ++offset) {
        // Most offsets fail on the high byte alone.
        if (blob[offset + 3] != 0)
            continue;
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

std::optional<PlistDocument> parsed(ByteView blob) {
    try {
        return PlistDocument::parse(
            std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    } catch (const PlistParseError&) {
        return std::nullopt;
    }
}

} // namespace

Metadata metadata(std::span<const std::uint8_t> from) {
    const std::optional<PlistDocument> archive = parsed(from);
    const PlistNode plist = archive ? archive->root() : PlistNode();
    const auto [objects, top] = plist.entries<2>({"$objects", "$top"});
    const PlistNode root = objects.isArray() ? keyedRoot(top, objects) : PlistNode();
    if (!root)
        return Metadata{firstPersistentKey(from), std::nullopt};

    Metadata result;
    const auto [size, lowerSize, keyEntry] = root.entries<3>({"Size", "size", "EncryptionKey"});
    result.size = int64(size ? size : lowerSize);

    std::optional<ByteView> key = data(keyEntry);
    if (!key)
        if (const std::optional<std::int64_t> index = uidValue(keyEntry))
            key = data(object(objects, *index));
    if (key && key->size() >= minimumKeyLength)
        result.encryptionKey = Bytes(key->begin(), key->end());
    else
        result.encryptionKey = firstPersistentKey(from);
    return result;
}

} // namespace corvale::MBFileArchive
