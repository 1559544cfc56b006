#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Backup/PlistSupport.hpp"
#include "PlistFixture.hpp"

namespace corvale::testing {

/// What an MBFile keyed archive (the `file` blob of a Manifest.db row) states about one file.
struct ArchivedFile {
    std::string relativePath = "Message/Media/file.jpg";
    std::optional<std::int64_t> size = 1234;
    /// Archived as an NSMutableData object (its bytes under "NS.data") that the root refers to.
    std::optional<Bytes> encryptionKey;
    std::int64_t protectionClass = 3;
};

/// Builds `file` blobs: keyed archives as backups hold them, and the pieces for odd shapes.
namespace KeyedArchiveFixture {

/// A persistent key: `protectionClass` as 4 little-endian bytes, then a 40-byte wrapped key whose bytes
/// count up from `seed`.
Bytes persistentKey(std::uint32_t protectionClass = 3, std::uint8_t seed = 0xA0);

/// An XML reference to object `index`: a dictionary with the single entry "CF$UID".
PlistValue reference(std::int64_t index);

/// A binary property list's own reference to object `index` (a UID value).
PlistValue uid(std::int64_t index);

/// A keyed-archive dictionary: "$archiver", "$version", "$top" (with "root" = `root` when given) and
/// "$objects" = `objects`.
PlistDictionary archive(PlistArray objects, std::optional<PlistValue> root);

/// The archive's objects for `file`: "$null", the MBFile dictionary (object 1), its path, the key's
/// data object (when there is a key) and the class descriptions. References are made by `ref`.
PlistArray objects(const ArchivedFile& file, PlistValue (*ref)(std::int64_t));

/// The archive as an XML property list with "CF$UID" references.
Bytes xml(const ArchivedFile& file);
/// The archive as a binary property list written by libplist, with the format's own UID references.
Bytes binary(const ArchivedFile& file);

/// Any value encoded by libplist in `format`, as blob bytes.
Bytes encode(const PlistValue& value, PlistFormat format);

} // namespace KeyedArchiveFixture

} // namespace corvale::testing
