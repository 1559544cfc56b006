/*
 * Builds the keyed archive that describes one backed-up file and encodes it as XML or binary. The
 * objects function lays out a flat list whose entries point at each other by index, archive wraps
 * that list with the entry point, and encode turns the tree into bytes through PlistFixture. The
 * reference style is passed in as a function, so both encodings share one object layout.
 */
#include "KeyedArchiveFixture.hpp"

namespace corvale::testing::KeyedArchiveFixture {

namespace {

PlistValue classDescription(std::string name, PlistArray classes) {
    return PlistDictionary{{"$classname", std::move(name)}, {"$classes", std::move(classes)}};
}

} // namespace

// The 40 bytes are only a pattern, not the result of a real wrap. Seed 0xA0 gives A0 to C7, and
// higher seeds may wrap past FF to 00.
Bytes persistentKey(std::uint32_t protectionClass, std::uint8_t seed) {
    Bytes key;
    for (int shift = 0; shift < 32; shift += 8)
        key.push_back(static_cast<std::uint8_t>(protectionClass >> shift));
    for (int i = 0; i < 40; ++i)
        key.push_back(static_cast<std::uint8_t>(seed + i));
    return key;
}

PlistValue reference(std::int64_t index) { return PlistDictionary{{"CF$UID", index}}; }

PlistValue uid(std::int64_t index) { return PlistUID{static_cast<std::uint64_t>(index)}; }

PlistDictionary archive(PlistArray objects, std::optional<PlistValue> root) {
    PlistDictionary top;
    // Without a root, "$top" is still written, as an empty dictionary.
    if (root)
        top.emplace("root", std::move(*root));
    return PlistDictionary{{"$archiver", std::string("NSKeyedArchiver")},
                           {"$version", std::int64_t{100000}},
                           {"$top", std::move(top)},
                           {"$objects", std::move(objects)}};
}

PlistArray objects(const ArchivedFile& file, PlistValue (*ref)(std::int64_t)) {
    // Positions are fixed here: 0 is the null marker, 1 holds the place of the MBFile dictionary
    // and 2 is the path. The literal indexes below depend on this order.
    PlistArray list{std::string("$null"), PlistDictionary{}, file.relativePath};
    // Real MBFile archives keep whole-second integer times; a real number here could put stray
    // protection-class-like bytes ahead of the key for the key scan.
    PlistDictionary mbFile{
        {"Birth", std::int64_t{1700000000}},
        {"LastModified", std::int64_t{1700000100}},
        {"LastStatusChange", std::int64_t{1700000200}},
        {"Mode", std::int64_t{0100644}},
        {"UserID", std::int64_t{501}},
        {"GroupID", std::int64_t{501}},
        {"InodeNumber", std::int64_t{123456789}},
        {"Flags", std::int64_t{0}},
        {"ProtectionClass", file.protectionClass},
        {"RelativePath", ref(2)},
    };
    if (file.size)
        mbFile.emplace("Size", *file.size);
    if (file.encryptionKey) {
        // The list holds three entries at this point, so the data object lands at 3 and its class
        // description at 4. An entry inserted earlier would shift both.
        mbFile.emplace("EncryptionKey", ref(3));
        list.push_back(PlistDictionary{{"NS.data", *file.encryptionKey}, {"$class", ref(4)}});
        list.push_back(classDescription(
            "NSMutableData", {std::string("NSMutableData"), std::string("NSData"), std::string("NSObject")}));
    }
    // Taken before the push, so it is the index the description is about to get: 3 without an
    // encryption key, 5 with one.
    const auto mbFileClass = static_cast<std::int64_t>(list.size());
    list.push_back(classDescription("MBFile", {std::string("MBFile"), std::string("NSObject")}));
    mbFile.emplace("$class", ref(mbFileClass));
    // Fills the placeholder last, once the size, key and class entries have been added.
    list[1] = std::move(mbFile);
    return list;
}

Bytes encode(const PlistValue& value, PlistFormat format) {
    const std::string bytes = PlistFixture::encode(value, format);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes xml(const ArchivedFile& file) {
    // The same reference function must serve the objects and the root, or the archive would mix
    // two reference styles.
    return encode(archive(objects(file, reference), reference(1)), PlistFormat::xml);
}

Bytes binary(const ArchivedFile& file) {
    return encode(archive(objects(file, uid), uid(1)), PlistFormat::binary);
}

} // namespace corvale::testing::KeyedArchiveFixture
