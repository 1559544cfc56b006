/*
 * Checks how a contact's picture is found among the files of a backup and copied into an export.
 * File names are split into user and version, grouped by lower-cased user, matched to a chat's own
 * and linked identifiers, ranked, and accepted only if their first bytes show a known image
 * format. The earlier tests take these steps singly; the later ones run them together through
 * attachAndCopy, which sets avatarRelativePath on the chats it is given. Its Counts read, by
 * position, as copied, already in place and failed. Backups are written into temporary folders,
 * plain ones for most tests and an encrypted one for the last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Archive/ChatArchiveWriter.hpp"
#include "Archive/ProfilePictures.hpp"
#include "Backup/OpenedBackup.hpp"
#include "BackupFixture.hpp"
#include "KeyBagFixture.hpp"
#include "SQLiteFixture.hpp"
#include "TempDir.hpp"

using namespace corvale;
using namespace corvale::testing;
namespace fs = std::filesystem;

namespace {

// The key bag is built with this password and the backup is opened with it, so both uses in the
// last test must stay the same.
const std::string kPassword = "avatar secret";
const std::string kPhone = "491701234567@s.whatsapp.net";
const std::string kLID = "88001122@lid";

// Four signature bytes come before the filling, so jpeg(10) is 14 bytes long; the size
// expectations of the index test count on that. A different fill letter tells pictures of equal
// size apart.
std::string jpeg(std::size_t extra = 20, char fill = 'j') {
    return "\xFF\xD8\xFF\xE0" + std::string(extra, fill);
}
// The signature takes eight bytes, which makes png() 28 bytes and png(5000) 5008. The escape
// "\x89" ends at the "P" because that is not a hexadecimal digit.
std::string png(std::size_t extra = 20) { return "\x89PNG\r\n\x1A\n" + std::string(extra, 'p'); }
std::string gif() { return "GIF89a" + std::string(20, 'g'); }

// Copies by length and not up to the first NUL, so headers with zero bytes inside, such as the
// RIFF ones, arrive whole.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A snapshot that knows the phone number and the linked identity of one contact as the same person.
ChatStorageSnapshot linkedSnapshot() {
    ChatStorageSnapshot snapshot;
    // Both directions are entered because the tests start from the phone number as well as from
    // the linked identity.
    snapshot.directory.phoneToLID.insertOrAssign(kPhone, kLID);
    snapshot.directory.lidToPhoneJID.insertOrAssign(kLID, kPhone);
    return snapshot;
}

// The bytes of a Manifest.db with an empty Files table, for a backup that must open.
std::string emptyManifestDatabase(const TempDir& dir) {
    const fs::path path = dir / "manifest-source" / "Manifest.db";
    // SQLite creates a missing database file but not its missing parent folders.
    fs::create_directories(path.parent_path());
    {
        // The inner scope ends the connection before the file is read back, so the bytes returned
        // are those of a finished database.
        SQLiteConnection db(path);
        db.execute(
            "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER,"
            " file BLOB);");
    }
    return readFile(path);
}

// Only the id and the JID vary: the id names the exported picture, while the JID decides whose
// picture is looked for.
ArchiveChat chat(std::string id, std::string jid) {
    return ArchiveChat{std::move(id), "Name", std::move(jid), "Folder", false, {}, std::nullopt};
}

// Path and content may disagree on purpose. A name ending in ".jpg" can hold GIF bytes, since the
// path supplies user, version and thumbnail mark, and the content supplies the format.
struct Picture {
    std::string relativePath;
    std::string content;
};

// A plain backup holding the pictures as stored files "f0", "f1", ... and their index rows.
struct PlainPictures {
    // Has to be declared before "backup", whose initializer uses it; members are initialized in
    // the order of their declaration.
    TempDir dir;
    fs::path backup = dir / "backup";
    std::vector<ManifestFile> files;

    // Row i of "files" belongs to picture i and to the stored file "f" plus i, so tests can name a
    // row by its position. Rows added to "files" afterwards have no stored file, which is how the
    // tests imitate a missing one.
    explicit PlainPictures(const std::vector<Picture>& pictures) {
        PlainBackup plain;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const std::string id = "f" + std::to_string(i);
            plain.storedFiles.push_back({id, pictures[i].content});
            // The two empty values at the end are the wrapped key and the recorded size. With
            // neither given, a candidate's size has to come from the stored file itself.
            files.push_back({id, "AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
                             pictures[i].relativePath, 1, std::nullopt, std::nullopt});
        }
        BackupFixture::writePlain(backup, plain);
    }

    // Indexes the rows anew and returns the path of the winning candidate, or nothing if none is
    // usable. The null argument takes the place of an opened backup, which is needed only for
    // decrypting.
    std::optional<std::string> chosen(std::string_view jid, const ChatStorageSnapshot& snapshot) const {
        const auto selection =
            ProfilePictures::select(jid, snapshot, ProfilePictures::index(files, backup), backup, nullptr);
        if (!selection)
            return std::nullopt;
        return selection->candidate.file.relativePath;
    }
};

} // namespace

// The folder and the extension come off first, then the last dash divides the rest:
// "Media/Profile/a-b-7.thumb" becomes "a-b-7" and then user "a-b" with version 7. A name without
// an extension, a user or a purely numeric version is refused.
TEST(ProfilePictures, ParsesUserAndVersionFromTheLastDash) {
    using P = ProfilePictures::ParsedName;
    // Versions have to fit a signed 64-bit integer: 9223372036854775807 is the largest accepted,
    // and one more gives no result instead of wrapping round. In "x--5.jpg" the first dash stays
    // with the user, so the version is 5 and not -5. In "dir-1.d/x.jpg" the dash belongs to the
    // folder and does not count.
    const std::vector<std::pair<std::string, std::optional<P>>> cases = {
        {"491-17.jpg", P{"491", 17}},
        {"Media/Profile/a-b-7.thumb", P{"a-b", 7}},
        {"Ab@lid-0.PNG", P{"Ab@lid", 0}},
        {"u-9223372036854775807.jpg", P{"u", 9223372036854775807}},
        {"u-9223372036854775808.jpg", std::nullopt},
        {"x.jpg", std::nullopt},
        {"x-.jpg", std::nullopt},
        {"-5.jpg", std::nullopt},
        {"x-5", std::nullopt},
        {"x-+5.jpg", std::nullopt},
        {"x--5.jpg", P{"x-", 5}},
        {"x-5a.jpg", std::nullopt},
        {"x-\xD9\xA5.jpg", std::nullopt}, // an Arabic-Indic digit is not an ASCII digit
        {"dir-1.d/x.jpg", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ProfilePictures::parseFileName(name), expected) << name;
}

// A signature must be complete, so the JPEG, PNG and WebP ones are also tried one byte short. RIFF
// and "ftyp" are containers shared with other formats; the four characters at offset 8 decide,
// which is why "WAVE", "avif" and "mp42" are turned down.
TEST(ProfilePictures, DetectsFormatsFromTheFirstBytes) {
    using F = ProfilePictureFormat;
    // Headers with zero bytes pass their length explicitly, as the string would otherwise end at
    // the first NUL. The "ftyp" literals are split after "\x18" because "f" is a hexadecimal digit
    // and would be read as part of the escape.
    const std::vector<std::pair<std::string, std::optional<F>>> cases = {
        {"\xFF\xD8\xFF", F::jpeg},
        {"\xFF\xD8", std::nullopt},
        {"\x89PNG\r\n\x1A\n", F::png},
        {"\x89PNG\r\n\x1A", std::nullopt},
        {"GIF87a", F::gif},
        {"GIF89a", F::gif},
        {"GIF88a", std::nullopt},
        {std::string("RIFF\x10\0\0\0WEBP", 12), F::webp},
        {std::string("RIFF\x10\0\0\0WEB", 11), std::nullopt},
        {std::string("RIFF\x10\0\0\0WAVE", 12), std::nullopt},
        {std::string("\0\0\0\x18"
                     "ftypheic",
                     12),
         F::heic},
        {std::string("\0\0\0\x18"
                     "ftypheif",
                     12),
         F::heic},
        {std::string("\0\0\0\x18"
                     "ftypmif1",
                     12),
         F::heic},
        {std::string("\0\0\0\x18"
                     "ftypmsf1",
                     12),
         F::heic},
        {std::string("\0\0\0\x18"
                     "ftypavif",
                     12),
         std::nullopt},
        {std::string("\0\0\0\x18"
                     "ftypmp42",
                     12),
         std::nullopt},
        {"plain text, not an image", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, expected] : cases)
        EXPECT_EQ(ProfilePictures::detectFormat(bytes(header)), expected) << header.size() << " bytes";
    // Only the first 16 bytes count: a signature beyond them is not looked for.
    EXPECT_EQ(ProfilePictures::detectFormat(bytes(std::string(16, 'x') + "\xFF\xD8\xFF")), std::nullopt);

    // Each format listed in allCases has to survive the way to its string and back, so a new one
    // needs both conversions.
    for (const F format : ProfilePictureFormats::allCases)
        EXPECT_EQ(profilePictureFormatFromString(toString(format)), format);
    // Reading a format's name is sensitive to letter case, unlike the matching of users and of the
    // thumbnail extension.
    EXPECT_EQ(profilePictureFormatFromString("JPEG"), std::nullopt);
    EXPECT_EQ(fileExtension(F::jpeg), "jpg");
    EXPECT_EQ(fileExtension(F::heic), "heic");
}

// The chat's own user comes first and the linked one second, whichever of the two identifiers the
// chat carries.
TEST(ProfilePictures, MatchesTheChatAndItsLinkedIdentity) {
    const ChatStorageSnapshot snapshot = linkedSnapshot();
    EXPECT_EQ(ProfilePictures::matchingUsers(kPhone, snapshot),
              (std::vector<std::string>{"491701234567", "88001122"}));
    EXPECT_EQ(ProfilePictures::matchingUsers(kLID, snapshot),
              (std::vector<std::string>{"88001122", "491701234567"}));
    EXPECT_EQ(ProfilePictures::matchingUsers(" ABC@s.whatsapp.net\n", ChatStorageSnapshot()),
              (std::vector<std::string>{"abc"}));
    // Nothing is left before the "@", and an empty user must not become a search key.
    EXPECT_TRUE(ProfilePictures::matchingUsers("@g.us", ChatStorageSnapshot()).empty());
}

// "AbC" and "abc" fall under one lower-cased key, while each candidate keeps the spelling of its
// own file name. "notapicture.jpg" has no dash and so does not enter the index.
TEST(ProfilePictures, IndexesParsableNamesWithTheirStoredSizes) {
    PlainPictures p({{"Media/Profile/AbC-3.jpg", jpeg(10)},
                     {"Media/Profile/notapicture.jpg", jpeg()},
                     {"Media/Profile/abc-4.THUMB", jpeg(1)}});
    // This row has no stored file. It still becomes a candidate, with size 0, so a missing file
    // shows up only when the picture is read.
    p.files.push_back({"missing", "d", "Media/Profile/abc-5.jpg", 1, std::nullopt, std::nullopt});
    const ProfilePictures::Index index = ProfilePictures::index(p.files, p.backup);
    ASSERT_EQ(index.size(), 1u);
    const auto* list = index.find("abc");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    // The candidates keep the order of the rows. The sizes are 4 + 10 = 14 and 4 + 1 = 5 bytes,
    // and ".THUMB" marks a thumbnail in capitals too.
    EXPECT_EQ((*list)[0], (ProfilePictureCandidate{p.files[0], "AbC", 3, false, 14}));
    EXPECT_EQ((*list)[1], (ProfilePictureCandidate{p.files[2], "abc", 4, true, 5}));
    EXPECT_EQ((*list)[2], (ProfilePictureCandidate{p.files[3], "abc", 5, false, 0}));
}

// A full picture goes before a thumbnail whatever their versions; then the higher version counts,
// at equal versions the larger file, and at equal sizes the first path. If the best candidate is
// empty or not a known image, the next one is tried.
TEST(ProfilePictures, ChoosesAmongVersionsThumbnailsSizesPathsAndAliases) {
    const ChatStorageSnapshot snapshot = linkedSnapshot();
    struct Case {
        std::string what;
        std::vector<Picture> pictures;
        std::string jid;
        std::optional<std::string> expected;
    };
    // Versions compare as numbers, since as text "9" would come after "12". In the case of equal
    // sizes the ".png" row is listed first, so keeping the row order would give the wrong answer.
    // With linked identities the candidates compete in one ranking: version 6 of the linked user
    // beats version 4 of the chat's own.
    const std::vector<Case> cases = {
        {"higher version", {{"P/u-9.jpg", jpeg()}, {"P/u-12.jpg", jpeg()}}, "u@s.whatsapp.net", "P/u-12.jpg"},
        {"full picture over a newer thumbnail",
         {{"P/u-12.thumb", jpeg()}, {"P/u-9.jpg", jpeg()}},
         "u@s.whatsapp.net",
         "P/u-9.jpg"},
        {"larger stored file at equal versions",
         {{"P/u-3.jpg", jpeg(5)}, {"P/u-3.png", jpeg(50)}},
         "u@s.whatsapp.net",
         "P/u-3.png"},
        {"first path at equal sizes",
         {{"P/u-3.png", jpeg()}, {"P/u-3.jpg", jpeg()}},
         "u@s.whatsapp.net",
         "P/u-3.jpg"},
        {"the linked identity's newer picture",
         {{"P/491701234567-4.jpg", jpeg()}, {"P/88001122-6.jpg", jpeg()}},
         kPhone,
         "P/88001122-6.jpg"},
        {"the phone's picture for a linked-identity chat",
         {{"P/491701234567-4.jpg", jpeg()}},
         kLID,
         "P/491701234567-4.jpg"},
        {"letter case of the name is ignored", {{"P/Uu-1.jpg", jpeg()}}, "uU@s.whatsapp.net", "P/Uu-1.jpg"},
        {"an unrecognised best candidate gives way",
         {{"P/u-9.jpg", "not an image at all"}, {"P/u-2.jpg", gif()}},
         "u@s.whatsapp.net",
         "P/u-2.jpg"},
        {"an empty best candidate gives way",
         {{"P/u-9.jpg", ""}, {"P/u-2.thumb", png()}},
         "u@s.whatsapp.net",
         "P/u-2.thumb"},
        {"nothing recognised",
         {{"P/u-9.jpg", "text"}, {"P/u-8.jpg", "GIF"}},
         "u@s.whatsapp.net",
         std::nullopt},
        {"another user's picture", {{"P/v-9.jpg", jpeg()}}, "u@s.whatsapp.net", std::nullopt},
    };
    for (const Case& c : cases) {
        // Every case gets a backup of its own, because paths such as "P/u-9.jpg" and ids such as
        // "f0" recur from case to case.
        const PlainPictures p(c.pictures);
        EXPECT_EQ(p.chosen(c.jid, snapshot), c.expected) << c.what;
    }

    // A missing stored file is passed over like an unreadable one.
    PlainPictures missing({{"P/u-1.jpg", png()}});
    // Version 5 outranks the stored version 1, so the missing file is the first choice and has to
    // be given up for the second.
    missing.files.push_back({"gone", "d", "P/u-5.jpg", 1, std::nullopt, std::nullopt});
    const auto selection = ProfilePictures::select("u@s.whatsapp.net", snapshot,
                                                   ProfilePictures::index(missing.files, missing.backup),
                                                   missing.backup, nullptr);
    // Ends the test on an empty result, which the lines below would otherwise dereference.
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->candidate.file.relativePath, "P/u-1.jpg");
    // The format follows the PNG bytes although the file is called "u-1.jpg".
    EXPECT_EQ(selection->format, ProfilePictureFormat::png);
}

// Five chats cover five outcomes: 111 changes format, 222 is in place already, 333 has no
// recognisable picture, 444 is overwritten and 555 has no file at all. Chats without a usable
// picture appear in none of the three counts, hence {2, 1, 0}.
TEST(ProfilePictures, CopiesEachChatsPictureNamedByFormat) {
    PlainPictures p({{"Media/Profile/111-2.png", jpeg(30)},
                     {"Media/Profile/222-1.jpg", gif()},
                     {"Media/Profile/333-1.jpg", "unknown bytes"},
                     {"Media/Profile/444-1.jpg", png()}});
    const fs::path content = p.dir / "export" / "messages";
    const fs::path avatars = content / "avatars";
    // Chat 111's new picture is a JPEG despite its ".png" name, so it goes to "111.jpg". This
    // older file would stay beside it unless it were removed.
    writeFile(avatars / "111.png", "an older picture of another format");
    writeFile(avatars / "222.gif", gif()); // already in place with the expected size
    // The name is already right, but 25 bytes stand against the 28 of png(), and the difference in
    // size is what calls for a new copy.
    writeFile(avatars / "444.png", "older and of another size");

    std::vector<ArchiveChat> chats = {chat("111", "111@s.whatsapp.net"), chat("222", "222@s.whatsapp.net"),
                                      chat("333", "333@s.whatsapp.net"), chat("444", "444@s.whatsapp.net"),
                                      chat("555", "555@s.whatsapp.net")};
    const auto counts = ProfilePictures::attachAndCopy(chats, p.files, ChatStorageSnapshot(), p.backup,
                                                       content, nullptr, TranscriptStyle::english());
    EXPECT_EQ(counts, (ProfilePictures::Counts{2, 1, 0}));

    EXPECT_EQ(chats[0].avatarRelativePath, "avatars/111.jpg");
    EXPECT_EQ(readFile(avatars / "111.jpg"), jpeg(30));
    EXPECT_FALSE(fs::exists(avatars / "111.png"));
    EXPECT_EQ(chats[1].avatarRelativePath, "avatars/222.gif");
    EXPECT_EQ(chats[2].avatarRelativePath, std::nullopt);
    EXPECT_EQ(chats[3].avatarRelativePath, "avatars/444.png");
    EXPECT_EQ(readFile(avatars / "444.png"), png());
    EXPECT_EQ(chats[4].avatarRelativePath, std::nullopt);
    for (const auto& entry : fs::directory_iterator(avatars)) // nothing left beside the pictures
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Three ways of having nothing to copy: a file name without a version, no files, and no chats. The
// first chat's user equals the file's whole stem, yet without a dash there is no candidate.
TEST(ProfilePictures, NothingToDoCreatesNothing) {
    PlainPictures p({{"Media/Profile/nodash.jpg", jpeg()}});
    const fs::path content = p.dir / "messages";
    std::vector<ArchiveChat> chats = {chat("nodash", "nodash@s.whatsapp.net")};
    std::vector<ArchiveChat> none;
    const ProfilePictures::Counts zero;
    const auto& style = TranscriptStyle::english();
    EXPECT_EQ(ProfilePictures::attachAndCopy(chats, p.files, {}, p.backup, content, nullptr, style), zero);
    EXPECT_EQ(ProfilePictures::attachAndCopy(chats, {}, {}, p.backup, content, nullptr, style), zero);
    EXPECT_EQ(ProfilePictures::attachAndCopy(none, p.files, {}, p.backup, content, nullptr, style), zero);
    // Not even an empty folder may appear, so the destination must not be created before there is
    // a picture to put in it.
    EXPECT_FALSE(fs::exists(content));
}

// One failed copy is counted and its chat stays without a picture, while the chats after it are
// still served.
TEST(ProfilePictures, AFailingPictureDoesNotStopTheOthers) {
    PlainPictures p({{"Media/Profile/1-1.jpg", jpeg()},
                     {"Media/Profile/2-1.jpg", jpeg(8)},
                     {"Media/Profile/3-1.jpg", png()}});
    p.files.push_back({"gone", "d", "Media/Profile/4-1.jpg", 1, std::nullopt, std::nullopt});
    const fs::path content = p.dir / "messages";
    // A folder where the second picture must go cannot be replaced by a file.
    fs::create_directories(content / "avatars" / "2.jpg" / "inside");

    std::vector<ArchiveChat> chats = {chat("1", "1@s.whatsapp.net"), chat("2", "2@s.whatsapp.net"),
                                      chat("3", "3@s.whatsapp.net"), chat("4", "4@s.whatsapp.net")};
    const auto counts = ProfilePictures::attachAndCopy(chats, p.files, {}, p.backup, content, nullptr,
                                                       TranscriptStyle::english());
    // The missing stored file of chat 4 is neither copied nor a failure.
    EXPECT_EQ(counts, (ProfilePictures::Counts{2, 0, 1}));
    EXPECT_EQ(chats[0].avatarRelativePath, "avatars/1.jpg");
    EXPECT_EQ(chats[1].avatarRelativePath, std::nullopt);
    // The obstacle keeps its content: a failed replacement must not delete what stood in its
    // place.
    EXPECT_TRUE(fs::is_directory(content / "avatars" / "2.jpg" / "inside"));
    EXPECT_EQ(chats[2].avatarRelativePath, "avatars/3.png");
    EXPECT_EQ(readFile(content / "avatars" / "3.png"), png());
    EXPECT_EQ(chats[3].avatarRelativePath, std::nullopt);
}

// Picture files are named after chat ids, so ids that differ only in letter case would share one
// file on a file system that ignores case. The ids are therefore made unique before the pictures
// are written.
TEST(ProfilePictures, CollidingIdsGetPicturesOfTheirOwn) {
    // All three pictures are 14 bytes long and differ only in their filling, so a mix-up shows in
    // the content and not in the size.
    PlainPictures p({{"Media/Profile/12345-1.jpg", jpeg(10, 'a')},
                     {"Media/Profile/12345_x-1.jpg", jpeg(10, 'b')},
                     {"Media/Profile/777-1.jpg", jpeg(10, 'c')}});
    // Two distinct chats whose safe ids agree up to letter case, and a third with the very same id.
    std::vector<ArchiveChat> chats = {chat("12345_x.y", "12345@s.whatsapp.net"),
                                      chat("12345_X.y", "12345_x@s.whatsapp.net"),
                                      chat("12345_x.y", "777@s.whatsapp.net")};
    const auto& style = TranscriptStyle::english();
    // Taken before attachAndCopy, which replaces the ids in "chats" with the unique ones; the loop
    // below compares the two.
    const std::vector<std::string> finalIDs = ChatArchiveWriter::uniqueIDs(chats, style);
    const fs::path root = p.dir / "export";
    const fs::path content = root / "messages";
    const auto counts = ProfilePictures::attachAndCopy(chats, p.files, {}, p.backup, content, nullptr, style);
    EXPECT_EQ(counts, (ProfilePictures::Counts{3, 0, 0}));

    // The first chat keeps its id. The later ones get "-2" and "-3" placed before the part from
    // the dot on, so "12345_X.y" becomes "12345_X-2.y" with its own letter case kept.
    ASSERT_EQ(finalIDs, (std::vector<std::string>{"12345_x.y", "12345_X-2.y", "12345_x-3.y"}));
    const std::string fills = "abc";
    for (std::size_t i = 0; i < chats.size(); ++i) {
        EXPECT_EQ(chats[i].id, finalIDs[i]);
        EXPECT_EQ(chats[i].avatarRelativePath, "avatars/" + finalIDs[i] + ".jpg");
        EXPECT_EQ(readFile(content / *chats[i].avatarRelativePath), jpeg(10, fills[i])) << i;
    }

    // The archive keeps those ids, so each chat entry points at its own picture.
    ChatArchiveWriter::write(root, chats, style);
    const std::string line = readFile(content / "_viewer" / "data" / "chats.js");
    const std::string marker = "window.CHATS = ";
    const auto at = line.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::string jsonText = line.substr(at + marker.size());
    // Cuts at the last semicolon, the end of the script statement, so that a semicolon inside a
    // JSON string would do no harm.
    jsonText = jsonText.substr(0, jsonText.rfind(';'));
    const nlohmann::json entries = nlohmann::json::parse(jsonText);
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries)
        EXPECT_EQ(entry["avatar"], "avatars/" + entry["id"].get<std::string>() + ".jpg") << entry.dump();
}

// Candidates are judged by their decrypted bytes, and one that cannot be read gives way to an
// older one. Extensions again follow the content, as all the files are called ".jpg" in the
// backup.
TEST(ProfilePictures, DecryptsPicturesOfAnEncryptedBackup) {
    TempDir dir;
    const fs::path folder = dir / "backup";
    EncryptedBackup backup;
    backup.keyBag = KeyBagFixture::standardLayout(kPassword, 3, 2);
    backup.manifestDB = emptyManifestDatabase(dir);
    const std::string small = "\xFF\xD8\xFF"
                              "tiny"; // one block once encrypted
    // 5008 bytes span many cipher blocks, so this picture tests decryption beyond the first block,
    // which is all that a header needs.
    const std::string large = png(5000);
    const std::string misleading = std::string("RIFF\x10\0\0\0WEBP", 12) + std::string(40, 'w');
    // The rows below refer to these entries by position, not by id: row(3, ...) means "e5".
    backup.storedFiles = {
        {"e1", small, KeyBagFixture::sampleKey(11), 3},
        {"e2", large, KeyBagFixture::sampleKey(12), 2},
        {"e3", misleading, KeyBagFixture::sampleKey(13), 3},
        {"e5", large, KeyBagFixture::sampleKey(14), 3},
    };
    BackupFixture::writeEncrypted(folder, backup);
    // Stored as plain bytes it would look like a JPEG; its decrypted bytes are not an image.
    BackupFixture::writeStoredFile(folder, "e4", jpeg());
    auto opened = OpenedBackup::open(folder, kPassword);
    ASSERT_TRUE(opened->unlocker());

    // Builds the index row of stored file i with that file's key wrapped by the key bag. The size
    // is the one recorded for the plaintext; leaving it empty means that it is unknown.
    auto row = [&](std::size_t i, std::string path, std::optional<std::int64_t> size) {
        return ManifestFile{backup.storedFiles[i].fileID,
                            "d",
                            std::move(path),
                            1,
                            BackupFixture::persistentKey(backup.keyBag, backup.storedFiles[i]),
                            size};
    };
    // Chat 3 would prefer version 9 and chat 2 version 5. Both fail the header check, the first
    // for its key and the second because two bytes remain, so version 1 is used for each.
    std::vector<ManifestFile> files = {
        row(0, "Media/Profile/1-1.jpg", static_cast<std::int64_t>(small.size())),
        row(1, "Media/Profile/2-1.jpg", std::nullopt),
        row(2, "Media/Profile/3-1.jpg", static_cast<std::int64_t>(misleading.size())),
        // A key that does not unwrap: the header cannot be read, so the older picture is used.
        ManifestFile{"e4", "d", "Media/Profile/3-9.jpg", 1, Bytes(40, 0x07), std::nullopt},
        // Its recorded size cuts the content to two bytes, too few for any format.
        row(3, "Media/Profile/2-5.jpg", 2),
    };
    std::vector<ArchiveChat> chats = {chat("1", "1@s.whatsapp.net"), chat("2", "2@s.whatsapp.net"),
                                      chat("3", "3@s.whatsapp.net")};
    const fs::path content = dir / "messages";
    const auto counts = ProfilePictures::attachAndCopy(chats, files, {}, folder, content, opened.get(),
                                                       TranscriptStyle::english());
    // Candidates passed over on the way to a usable one are not failures of the chat.
    EXPECT_EQ(counts, (ProfilePictures::Counts{3, 0, 0}));
    EXPECT_EQ(chats[0].avatarRelativePath, "avatars/1.jpg");
    EXPECT_EQ(readFile(content / "avatars" / "1.jpg"), small);
    EXPECT_EQ(chats[1].avatarRelativePath, "avatars/2.png");
    // No size is recorded for this file, and still exactly the 5008 original bytes must come out,
    // without the cipher's padding.
    EXPECT_EQ(readFile(content / "avatars" / "2.png"), large);
    EXPECT_EQ(chats[2].avatarRelativePath, "avatars/3.webp");
    EXPECT_EQ(readFile(content / "avatars" / "3.webp"), misleading);

    // Run again: the picture with a known plaintext size is in place; the one without is written anew.
    const auto again = ProfilePictures::attachAndCopy(chats, files, {}, folder, content, opened.get(),
                                                      TranscriptStyle::english());
    // Chats 1 and 3 have a recorded size to compare with the file in place. Chat 2 has none, so
    // its picture is copied a second time.
    EXPECT_EQ(again, (ProfilePictures::Counts{1, 2, 0}));
    opened->cleanup();
}
