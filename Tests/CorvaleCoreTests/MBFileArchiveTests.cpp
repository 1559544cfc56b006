/*
 * Builds small keyed archives and raw blobs in memory and checks the optional encryption key and
 * optional size that MBFileArchive::metadata reads from them. A key can come from the archive's
 * own entries or from a scan of the raw bytes for something shaped like a persistent key. The
 * cases use XML where the scan must stay silent, and binary lists or loose bytes where it must
 * answer. A size comes from the archive alone, so a blob that is no property list yields at most a
 * key.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Backup/MBFileArchive.hpp"
#include "KeyedArchiveFixture.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace Archive = corvale::testing::KeyedArchiveFixture;
using Metadata = MBFileArchive::Metadata;

namespace {

const Bytes key44 = Archive::persistentKey(3, 0xA0);

// A blob whose first persistent-key-like bytes are `key`, with filler that the scan skips.
Bytes scanBlob(std::size_t fillerBefore, const Bytes& key, std::size_t fillerAfter = 0) {
    // The filler 0xEE lies outside the classes 1 to 12 that the scan accepts, so no match can
    // start in it.
    Bytes blob(fillerBefore, 0xEE);
    blob.insert(blob.end(), key.begin(), key.end());
    blob.insert(blob.end(), fillerAfter, 0xEE);
    return blob;
}

// An XML archive whose root (object 1) is `root` and whose further objects follow.
Bytes xmlArchive(PlistDictionary root, PlistArray more = {},
                 std::optional<PlistValue> rootRef = Archive::reference(1),
                 PlistFormat format = PlistFormat::xml) {
    // The "$null" text takes index 0, which puts the root at 1 and the first entry of `more` at 2,
    // the index that the reference cases use.
    PlistArray objects{std::string("$null"), std::move(root)};
    objects.insert(objects.end(), more.begin(), more.end());
    return Archive::encode(Archive::archive(std::move(objects), std::move(rootRef)), format);
}

} // namespace

TEST(MBFileArchive, ArchivesAsBackupsHoldThem) {
    const Bytes otherKey = Archive::persistentKey(4, 0x10);
    struct Case {
        const char* name;
        Bytes blob;
        Metadata expected;
    };
    // Each expected value gives the key first, then the size. 5,000,000,000 does not fit in 32
    // bits, so that case fails if a size is narrowed on its way through.
    const Case cases[] = {
        {"XML with CF$UID references", Archive::xml({.size = 1234, .encryptionKey = key44}), {key44, 1234}},
        {"XML without a key", Archive::xml({.size = 0, .encryptionKey = std::nullopt}), {std::nullopt, 0}},
        {"XML without a size",
         Archive::xml({.size = std::nullopt, .encryptionKey = otherKey}),
         {otherKey, std::nullopt}},
        // Binary UIDs are no references: object 1 is still the root, and the scan finds the key's bytes.
        {"binary with UID references",
         Archive::binary({.size = 1234, .encryptionKey = key44}),
         {key44, 1234}},
        {"binary, large size",
         Archive::binary({.size = std::int64_t{5'000'000'000}, .encryptionKey = otherKey}),
         {otherKey, std::int64_t{5'000'000'000}}},
        {"binary without a key",
         Archive::binary({.size = 77, .encryptionKey = std::nullopt}),
         {std::nullopt, 77}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MBFileArchive::metadata(c.blob), c.expected) << c.name;
}

TEST(MBFileArchive, BinaryReferencesAreNotFollowed) {
    // The root reference names object 2, but as a binary UID it is ignored in favour of object 1.
    const Bytes blob =
        Archive::encode(Archive::archive({std::string("$null"), PlistDictionary{{"Size", std::int64_t{1}}},
                                          PlistDictionary{{"Size", std::int64_t{2}}}},
                                         Archive::uid(2)),
                        PlistFormat::binary);
    // The sizes 1 and 2 mark the two dictionaries, so the number returned tells which one was
    // taken as the root.
    EXPECT_EQ(MBFileArchive::metadata(blob).size, 1);

    // The same shape with an XML reference is followed.
    const Bytes xml =
        Archive::encode(Archive::archive({std::string("$null"), PlistDictionary{{"Size", std::int64_t{1}}},
                                          PlistDictionary{{"Size", std::int64_t{2}}}},
                                         Archive::reference(2)),
                        PlistFormat::xml);
    EXPECT_EQ(MBFileArchive::metadata(xml).size, 2);
}

TEST(MBFileArchive, SizeEntries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        PlistDictionary root;
        std::optional<std::int64_t> expected;
    };
    // A usable number is cut toward zero, so 12.9 gives 12 and -12.9 gives -12. A signed 64-bit
    // integer ends near 9.22e18, so 1e19 and -1e19 give no size, and neither do NaN and infinity.
    // The presence of "Size" alone decides which entry is read: the text "1234" ends the search
    // although "size" holds 6.
    const Case cases[] = {
        {{{"Size", std::int64_t{1234}}}, 1234},
        {{{"size", std::int64_t{1234}}}, 1234},
        {{{"Size", std::int64_t{5}}, {"size", std::int64_t{6}}}, 5},
        // A "Size" that is no number hides "size".
        {{{"Size", std::string("1234")}, {"size", std::int64_t{6}}}, std::nullopt},
        {{{"Size", true}}, std::nullopt},
        {{{"Size", 12.9}}, 12},
        {{{"Size", -12.9}}, -12},
        {{{"Size", -5}}, -5},
        {{{"Size", 1e19}}, std::nullopt},
        {{{"Size", -1e19}}, std::nullopt},
        {{{"Size", nan}}, std::nullopt},
        {{{"Size", std::numeric_limits<double>::infinity()}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(MBFileArchive::metadata(xmlArchive(cases[i].root)).size, cases[i].expected) << "case " << i;
}

TEST(MBFileArchive, EncryptionKeyForms) {
    // Eight bytes are the shortest key an archive entry may give; key7 lies one below that limit.
    const Bytes key8 = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes key7 = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
    // The wrapped form of a key. As the first entry of `more` it becomes object 2, so
    // reference(2), the bare number 2 and 2.7 cut to 2 lead to it.
    const PlistValue nsData = PlistDictionary{{"NS.data", key44}};
    struct Case {
        const char* name;
        std::optional<PlistValue> entry;
        PlistArray more;
        std::optional<Bytes> expected;
    };
    // An XML list holds no NUL bytes, so the scan never finds a key in one: every key below comes from
    // the archive's own rules.
    const Case cases[] = {
        {"data in the root", PlistValue(key44), {}, key44},
        {"eight bytes are enough", PlistValue(key8), {}, key8},
        {"NS.data in the root", nsData, {}, key44},
        {"NS.bytes in the root", PlistDictionary{{"NS.bytes", key8}}, {}, key8},
        {"NS.data before NS.bytes", PlistDictionary{{"NS.data", key8}, {"NS.bytes", key44}}, {}, key8},
        {"NS.data that is no data",
         PlistDictionary{{"NS.data", std::string("x")}, {"NS.bytes", key8}},
         {},
         key8},
        {"reference to NS.data", Archive::reference(2), {nsData}, key44},
        {"reference to data", Archive::reference(2), {key8}, key8},
        {"bare number as reference", PlistValue(std::int64_t{2}), {nsData}, key44},
        {"real number as reference", PlistValue(2.7), {nsData}, key44},
        {"reference outside the list", Archive::reference(9), {nsData}, std::nullopt},
        {"negative reference", Archive::reference(-1), {nsData}, std::nullopt},
        {"reference to no data", Archive::reference(2), {std::string("text")}, std::nullopt},
        {"CF$UID that is no number", PlistDictionary{{"CF$UID", std::string("2")}}, {nsData}, std::nullopt},
        {"no entry", std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        PlistDictionary root{{"Size", std::int64_t{1}}};
        if (c.entry)
            root.emplace("EncryptionKey", *c.entry);
        EXPECT_EQ(MBFileArchive::metadata(xmlArchive(root, c.more)).encryptionKey, c.expected) << c.name;
    }

    // Too short a key falls back to the scan: nothing in XML, the raw key bytes in a binary list.
    for (const PlistValue& shortKey : {PlistValue(key7), PlistValue(PlistDictionary{{"NS.data", key7}})}) {
        // The same dictionary is encoded twice. XML writes data as base64, so the raw bytes of
        // key44 under "Other" stand only in the binary encoding, where the scan finds them
        // although no archive rule points there.
        PlistDictionary root{{"Size", std::int64_t{1}}, {"EncryptionKey", shortKey}, {"Other", key44}};
        EXPECT_EQ(MBFileArchive::metadata(xmlArchive(root)).encryptionKey, std::nullopt);
        EXPECT_EQ(MBFileArchive::metadata(xmlArchive(root, {}, Archive::reference(1), PlistFormat::binary))
                      .encryptionKey,
                  key44);
    }
    // A referenced NS.data of 7 bytes is not used either.
    PlistDictionary root{{"Size", std::int64_t{1}}, {"EncryptionKey", Archive::reference(2)}};
    // The dictionary with the short data is object 2, so the reference itself resolves and only
    // the length rules the key out.
    EXPECT_EQ(MBFileArchive::metadata(xmlArchive(root, {PlistDictionary{{"NS.data", key7}}})).encryptionKey,
              std::nullopt);
}

TEST(MBFileArchive, RootRules) {
    const PlistDictionary first{{"Size", std::int64_t{1}}};
    const PlistDictionary second{{"Size", std::int64_t{2}}};
    const auto blob = [](PlistArray objects, std::optional<PlistValue> root) {
        return Archive::encode(Archive::archive(std::move(objects), std::move(root)), PlistFormat::xml);
    };
    const PlistValue null = std::string("$null");
    struct Case {
        const char* name;
        Bytes blob;
        std::optional<std::int64_t> size;
    };
    // A root entry that is missing or is no reference falls back to object 1, but a reference that
    // leads nowhere does not. With {null, first} the valid indexes are 0 and 1, so 2 and -1 give
    // no size, and 0 gives none because "$null" is a text. Without a "$top" dictionary or an
    // "$objects" array there is no fallback either.
    const Case cases[] = {
        {"no root entry: object 1", blob({null, first, second}, std::nullopt), 1},
        {"root reference", blob({null, first, second}, Archive::reference(2)), 2},
        {"root as a bare number", blob({null, first, second}, PlistValue(std::int64_t{2})), 2},
        {"root that is no reference: object 1", blob({null, first, second}, PlistValue(std::string("2"))), 1},
        {"root outside the list", blob({null, first}, Archive::reference(2)), std::nullopt},
        {"root below zero", blob({null, first}, Archive::reference(-1)), std::nullopt},
        {"root that is no dictionary", blob({null, first}, Archive::reference(0)), std::nullopt},
        {"no $top", Archive::encode(PlistDictionary{{"$objects", PlistArray{null, first}}}, PlistFormat::xml),
         std::nullopt},
        {"$top that is no dictionary",
         Archive::encode(PlistDictionary{{"$objects", PlistArray{null, first}}, {"$top", PlistArray{}}},
                         PlistFormat::xml),
         std::nullopt},
        {"$objects that is no array",
         Archive::encode(PlistDictionary{{"$objects", first}, {"$top", PlistDictionary{}}}, PlistFormat::xml),
         std::nullopt},
        {"a list that is no dictionary", Archive::encode(PlistArray{null, first}, PlistFormat::xml),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MBFileArchive::metadata(c.blob).size, c.size) << c.name;
}

TEST(MBFileArchive, KeyScanBoundaries) {
    const Bytes key = Archive::persistentKey(3, 0x40);
    const Bytes blob43(key.begin(), key.end() - 1);
    // Two keys back to back: class 3 starts at offset 3, class 5 at 3 + 44 = 47.
    Bytes twoKeys = scanBlob(3, key);
    const Bytes later = Archive::persistentKey(5, 0x50);
    twoKeys.insert(twoKeys.end(), later.begin(), later.end());
    // The markup stops inside an open key element, so parsing fails and only the scan can find the
    // key appended to it.
    const std::string broken = "<?xml version=\"1.0\"?><plist><dict><key>";
    Bytes brokenXML(broken.begin(), broken.end());
    brokenXML.insert(brokenXML.end(), key.begin(), key.end());
    struct Case {
        const char* name;
        Bytes blob;
        std::optional<Bytes> expected;
    };
    // In a blob of n bytes a key can start no later than n - 44. Seventeen filler bytes and the
    // key make n = 61, so offset 17 is just in reach; without the key's last byte n is 60, the
    // last offset is 16, and nothing matches. Classes 1 and 12 are the ends of the accepted range,
    // with 0 and 13 just outside it.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"43 bytes", blob43, std::nullopt},
        {"44 bytes starting with class 3", key, key},
        {"classes 1 and 12 count", Archive::persistentKey(12, 0), Archive::persistentKey(12, 0)},
        {"class 1", Archive::persistentKey(1, 0x30), Archive::persistentKey(1, 0x30)},
        {"all zeros", Bytes(44, 0), std::nullopt},
        {"class 13 only", Bytes(60, 13), std::nullopt},
        {"key at the last offset", scanBlob(17, key), key},
        {"one byte short of the end", scanBlob(17, Bytes(key.begin(), key.end() - 1)), std::nullopt},
        {"first match wins", twoKeys, key},
        {"malformed XML", brokenXML, key},
    };
    for (const Case& c : cases) {
        const Metadata metadata = MBFileArchive::metadata(c.blob);
        EXPECT_EQ(metadata.encryptionKey, c.expected) << c.name;
        // None of these blobs is an archive, so the size must stay absent even where the scan
        // finds a key.
        EXPECT_EQ(metadata.size, std::nullopt) << c.name;
    }
}
