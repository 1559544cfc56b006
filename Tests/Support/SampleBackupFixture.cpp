/*
 * Builds a device backup of any scale from seeded bytes and generated databases. The databases are
 * made in a staging folder and handed, like the media, to a writer that stores each file at once
 * and keeps just its index row, so memory grows with the number of rows and not with the media
 * bytes. The index can be written only when every row is known, so finishing the writer is the
 * last step. Whether a password is given decides between the plain and the encrypted form
 * throughout.
 */
#include "SampleBackupFixture.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "BackupFixture.hpp"
#include "ChatStorageFixture.hpp"
#include "ContactsFixture.hpp"
#include "KeyBagFixture.hpp"
#include "KeyedArchiveFixture.hpp"
#include "ManifestFixture.hpp"
#include "Support/FileSystem.hpp"
#include "TempDir.hpp"

namespace corvale::testing::SampleBackupFixture {

namespace fs = std::filesystem;

namespace {

// Deterministic bytes, different for every file, cheap enough for tens of thousands of files.
std::string fileContent(std::uint64_t seed, std::int64_t size, std::string_view header) {
    std::string out(static_cast<std::size_t>(size), '\0');
    // The shifts below would stay at zero for ever from a zero state; adding 1 gives seed 0 the
    // state 1. The multiplier is odd, so different seeds give different states even when the
    // product wraps.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    // Each round yields eight bytes, lowest first, whatever the machine's byte order. The inner
    // bound cuts the last round short: for 10 bytes the second round fills only bytes 8 and 9.
    for (std::size_t i = 0; i < out.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t b = 0; b < 8 && i + b < out.size(); ++b)
            out[i + b] = static_cast<char>(x >> (8 * b));
    }
    // The header replaces the first bytes and never lengthens the file: a 4-byte file with the PDF
    // header holds just %PDF.
    std::copy_n(header.begin(), std::min(header.size(), out.size()), out.begin());
    return out;
}

std::string_view magicFor(std::string_view path) {
    if (path.ends_with(".jpg") || path.ends_with(".thumb"))
        return "\xFF\xD8\xFF\xE0\x00\x10JFIF";
    // The length is spelled out because the text begins with zero bytes, where a view made from
    // the bare literal would end. Four size bytes and eight letters make 12.
    if (path.ends_with(".mp4"))
        return std::string_view("\x00\x00\x00\x18"
                                "ftypmp42",
                                12);
    if (path.ends_with(".opus"))
        return "OggS";
    if (path.ends_with(".pdf"))
        return "%PDF-1.4\n";
    // With an empty header the content stays pseudo-random from its first byte.
    return {};
}

// Writes the stored files and collects their Manifest.db rows; encrypted backups get a key per file.
class BackupWriter {
public:
    // The key bag is made once and shared by all files. Its first round count is an integer
    // thousandth of the second: 2500 gives 2, while 500 would give 0 and is raised to 1.
    BackupWriter(const SampleBackupScale& scale, const fs::path& folder) : folder_(folder) {
        if (scale.password) {
            const std::uint32_t rounds = scale.iterations;
            keyBag_ = KeyBagFixture::standardLayout(*scale.password,
                                                    std::max<std::uint32_t>(1, rounds / 1000), rounds);
        }
    }

    void add(std::string_view domain, const std::string& relativePath, const std::string& content) {
        const std::string fileID = ManifestFixture::fileIDFor(domain, relativePath);
        ArchivedFile archived;
        archived.relativePath = relativePath;
        // This is the size before encryption, in both kinds of backup.
        archived.size = static_cast<std::int64_t>(content.size());
        if (keyBag_) {
            // The content slot stays empty because the payload is encrypted straight from the
            // argument, which saves a copy. The counter is raised first, so the files get sample
            // keys 1, 2, 3 and so on in the order they are added.
            EncryptedStoredFile file{
                fileID, {}, KeyBagFixture::sampleKey(static_cast<std::uint32_t>(++keys_)), 3};
            archived.encryptionKey = BackupFixture::persistentKey(*keyBag_, file);
            archived.protectionClass = file.protectionClass;
            BackupFixture::writeStoredFile(folder_, fileID,
                                           BackupFixture::encryptPayload(file.fileKey, content));
        } else {
            BackupFixture::writeStoredFile(folder_, fileID, content);
        }
        // Binary keyed archives, as Finder writes them: their references are the format's own UIDs, so the
        // index finds the key by scanning the blob.
        rows_.push_back(ManifestFixture::row(domain, relativePath, KeyedArchiveFixture::binary(archived)));
        ++whatsAppRows_;
    }

    // Holds the whole file in memory while it is added, so the source may be deleted afterwards.
    void addFromFile(std::string_view domain, const std::string& relativePath, const fs::path& source) {
        add(domain, relativePath, FileSystem::readFile(source));
    }

    // Rows of other apps and the system: listed, but never read, so they have no stored files.
    void addOtherRows(std::int64_t count) {
        static const char* const domains[] = {"HomeDomain", "CameraRollDomain", "MediaDomain",
                                              "AppDomain-com.apple.mobilesafari",
                                              "AppDomainGroup-group.com.apple.notes"};
        for (std::int64_t i = 0; i < count; ++i) {
            // The 5 must match the length of the list above. Row 257 lands in MediaDomain as
            // Library/Sample/2/item-257. The folder rows have indexes ending in 9, so they all
            // fall on the last domain.
            const std::string domain = domains[i % 5];
            const std::string path =
                "Library/Sample/" + std::to_string(i / 100) + "/item-" + std::to_string(i);
            ManifestRow row = ManifestFixture::row(domain, path);
            // Every tenth is a folder (flags 2), as real indexes list them beside their files.
            if (i % 10 == 9)
                row.flags = std::int64_t{2};
            rows_.push_back(std::move(row));
        }
    }

    // Call once, after the last row was added. The index is first written outside the backup,
    // because the encrypted form needs its finished bytes.
    void finish(const fs::path& manifestPlain) {
        ManifestFixture::write(manifestPlain, rows_);
        DeviceInfo info{"Sample iPhone", "Sample iPhone",  "iPhone15,2",
                        "17.4.1",        Date{1718000000}, "00008110-00000000SAMPLE00"};
        const PlistFile infoPlist = info.file();
        const PlistFile statusPlist{BackupFixture::statusDictionary(Date{1718000000})};
        // Neither form lists stored files here, as they were written when they were added.
        if (keyBag_) {
            EncryptedBackup backup;
            backup.keyBag = *keyBag_;
            backup.infoPlist = infoPlist;
            backup.statusPlist = statusPlist;
            backup.manifestDB = FileSystem::readFile(manifestPlain);
            BackupFixture::writeEncrypted(folder_, backup);
        } else {
            PlainBackup backup;
            backup.manifestPlist = PlistFile{BackupFixture::manifestDictionary(false)};
            backup.infoPlist = infoPlist;
            backup.statusPlist = statusPlist;
            backup.manifestDB = false;
            BackupFixture::writePlain(folder_, backup);
            // A plain index is copied in as a file, so it need not be loaded into memory.
            fs::copy_file(manifestPlain, folder_ / "Manifest.db", fs::copy_options::overwrite_existing);
        }
    }

    std::int64_t whatsAppRows() const { return whatsAppRows_; }

private:
    fs::path folder_;
    // Absent for a plain backup; its presence is what the methods branch on.
    std::optional<KeyBagLayout> keyBag_;
    std::vector<ManifestRow> rows_;
    std::int64_t keys_ = 0;
    // Leaves out the rows of other domains, so that the caller can work out how many of those to
    // add.
    std::int64_t whatsAppRows_ = 0;
};

} // namespace

SampleBackupContents write(const fs::path& folder, const SampleBackupScale& options) {
    std::error_code ec;
    // Files from an earlier run would mix with the new ones, so a folder with content is refused
    // before anything is written.
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec))
        throw std::runtime_error(folder.string() + " exists and is not empty");
    fs::create_directories(folder);

    // Removed when the function returns or throws, so the unencrypted databases do not stay
    // behind.
    TempDir staging("Corvale-sample-");
    const std::string_view domain = ManifestFixture::whatsAppDomain;
    BackupWriter writer(options, folder);

    ChatStorageFixture::BulkScale bulk;
    bulk.messages = options.messages;
    bulk.chats = options.chats;
    // Asks for no more media items than messages: 200 files over 50 messages ask for 50, and files
    // beyond the returned list become orphans below.
    bulk.mediaItems = std::min(options.files, options.messages);
    const fs::path chatStorage = staging / "ChatStorage.sqlite";
    const ChatStorageFixture::BulkContents contents = ChatStorageFixture::writeBulk(chatStorage, bulk);
    writer.addFromFile(domain, "ChatStorage.sqlite", chatStorage);
    // The backup has its copy by now, so the space is freed before the next database is built.
    fs::remove(chatStorage);

    const fs::path contacts = staging / "ContactsV2.sqlite";
    // Must follow the chat database, whose writer reports the people that the contacts are made
    // from.
    ContactsFixture::writeBulk(contacts, contents.people);
    writer.addFromFile(domain, "ContactsV2.sqlite", contacts);
    fs::remove(contacts);

    // Media of the messages, then files the chat database does not mention (WhatsApp leaves some behind).
    for (std::int64_t i = 0; i < options.files; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        const std::string path =
            index < contents.media.size()
                ? "Message/" + contents.media[index].localPath
                : "Message/Media/unknown@s.whatsapp.net/0/0/orphan-" + std::to_string(i) + ".jpg";
        writer.add(domain, path,
                   fileContent(static_cast<std::uint64_t>(i) + 1, options.fileSize, magicFor(path)));
        // Every twentieth file has the thumbnail side file WhatsApp keeps beside it.
        if (i % 20 == 0)
            writer.add(domain, path + ".thumb",
                       fileContent(static_cast<std::uint64_t>(i) + 7, 512, magicFor(".thumb")));
    }

    // Profile pictures "{user}-{version}.jpg" for every fourth chat.
    for (std::size_t c = 0; c < contents.chats.size(); c += 4) {
        const std::string& jid = contents.chats[c].jid;
        const std::string user = jid.substr(0, jid.find('@'));
        writer.add(domain, "Media/Profile/" + user + "-" + std::to_string(1700000000 + c) + ".jpg",
                   fileContent(c + 100000, 2048, magicFor(".jpg")));
    }

    SampleBackupContents summary;
    summary.messages = options.messages;
    summary.chats = static_cast<std::int64_t>(contents.chats.size());
    summary.mediaFiles = options.files;
    // Both divisions round up to match the loops, which start at index 0: 200 files give 10
    // thumbnails, 201 give 11, and 20 chats give 5 pictures.
    summary.thumbnails = (options.files + 19) / 20;
    summary.profilePictures = static_cast<std::int64_t>((contents.chats.size() + 3) / 4);
    // Taken after the last WhatsApp file, when their count is final. With 217 such rows a wish for
    // 1000 adds 783 others; a wish for 100 adds none, and the total is then 217 and not 100.
    const std::int64_t others =
        options.manifestRows ? std::max<std::int64_t>(0, *options.manifestRows - writer.whatsAppRows()) : 100;
    writer.addOtherRows(others);
    writer.finish(staging / "Manifest.db");
    summary.whatsAppRows = writer.whatsAppRows();
    summary.manifestRows = writer.whatsAppRows() + others;
    return summary;
}

} // namespace corvale::testing::SampleBackupFixture
