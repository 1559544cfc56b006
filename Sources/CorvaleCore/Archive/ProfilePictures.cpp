/*
 * Finds, ranks and places the pictures shown for chats. attachAndCopy drives the work: it settles
 * the archive ids, lets index group the parsable files by user key, then for each chat calls
 * select and either keeps the avatar already on disk or writes a new one. select ranks candidates
 * with better and lets their first bytes decide, through header and detectFormat, whether the best
 * one is usable. The stored size measured in index serves twice, for ranking and for recognising
 * an avatar already in place. Without an opened backup, files are copied as they are stored.
 */
#include "Archive/ProfilePictures.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <map>
#include <system_error>

#include "Archive/ChatArchiveWriter.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale::ProfilePictures {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t headerLength = 16;
constexpr std::size_t blockLength = 16;
constexpr std::string_view avatarsFolder = "avatars";

// The size of a file; a folder or other non-regular entry has none and counts as 0. Throws
// std::filesystem::filesystem_error when the entry cannot be examined (a missing file included).
std::int64_t fileByteCount(const fs::path& path) {
    const fs::file_status status = fs::status(path);
    if (!fs::exists(status))
        throw fs::filesystem_error("size of", path,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    if (!fs::is_regular_file(status))
        return 0;
    const std::uintmax_t size = fs::file_size(path);
    return size > static_cast<std::uintmax_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(size);
}

// Turns the exception of fileByteCount into an absent size, which stays distinct from 0 bytes:
// index maps the absence to 0, while in attachAndCopy a missing avatar equals no expected size.
std::optional<std::int64_t> measured(const fs::path& path) {
    try {
        return fileByteCount(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Bytes readPrefix(const fs::path& path, std::size_t count) {
    const std::optional<FileSystem::ReadableFile> file = FileSystem::openForReading(path);
    if (!file)
        throw fs::filesystem_error("open", path, std::make_error_code(std::errc::no_such_file_or_directory));
    Bytes bytes(count);
    bytes.resize(FileSystem::readBytes(file->descriptor.get(), bytes.data(), count));
    return bytes;
}

// Decryption needs both an unlocker and the file's own key; when either is absent the stored bytes
// are taken as plaintext. plaintextHeader and writeAvatar both ask here, so the bytes inspected
// and the bytes written come by the same route.
bool decrypts(const ManifestFile& file, const OpenedBackup* opened) {
    return opened && opened->unlocker() && file.encryptionKey;
}

// The first bytes of the file's plaintext. For an encrypted file only the first block is decrypted: with a
// zero vector it does not depend on what follows, and padding can only touch the last block, so a file of
// two blocks or more gives the same first bytes as decrypting it whole.
Bytes plaintextHeader(const ManifestFile& file, const fs::path& stored, const OpenedBackup* opened) {
    if (!decrypts(file, opened))
        return readPrefix(stored, headerLength);
    const SecretBytes key = opened->unlocker()->keyBag.unwrapPersistentKey(*file.encryptionKey);
    const std::int64_t storedSize = fileByteCount(stored);
    const Bytes first = readPrefix(stored, blockLength);
    // CBC works on whole blocks, so fewer than 16 bytes yield no plaintext; header then treats the
    // empty result as unusable.
    if (first.size() < blockLength)
        return {};
    // With one whole block it is also the last one, which the whole-file rules cut or unpad; a partial
    // block after it is ignored by them anyway.
    if (storedSize < static_cast<std::int64_t>(2 * blockLength))
        return BackupCrypto::decryptBackupPayload(key, first, file.plaintextSize);
    Bytes plain = BackupCrypto::aesCBC(key, BackupCrypto::zeroIV, first, false, false);
    // An expected size within the decrypted length cuts the content, as the whole-file decryption does.
    const std::int64_t decryptedLength =
        storedSize / static_cast<std::int64_t>(blockLength) * static_cast<std::int64_t>(blockLength);
    // With 47 stored bytes the decrypted length is 47 / 16 * 16 = 32. An expected size of 10 then
    // trims the 16 decrypted bytes to 10, while one of 40 lies beyond 32 and leaves all 16.
    if (file.plaintextSize && *file.plaintextSize >= 0 && *file.plaintextSize <= decryptedLength)
        plain.resize(std::min(plain.size(), static_cast<std::size_t>(*file.plaintextSize)));
    return plain;
}

std::optional<Bytes> header(const ProfilePictureCandidate& candidate, const fs::path& backup,
                            const OpenedBackup* opened) {
    const auto stored = OpenedBackup::storedFileURL(backup, candidate.file.fileID);
    if (!stored)
        return std::nullopt;
    try {
        Bytes bytes = plaintextHeader(candidate.file, *stored, opened);
        if (bytes.empty())
            return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        // Any candidate that cannot be read gives way to the next best one.
        return std::nullopt;
    }
}

// Strict order for select, tested from the strongest criterion down; the first one that differs
// decides. A full picture of version 1 therefore beats a thumbnail of version 9. Equal candidates
// are not better than each other, so select keeps the earlier one.
bool better(const ProfilePictureCandidate& a, const ProfilePictureCandidate& than) {
    const ProfilePictureCandidate& b = than;
    if (a.isThumb != b.isThumb)
        return !a.isThumb;
    if (a.version != b.version)
        return a.version > b.version;
    if (a.sourceSize != b.sourceSize)
        return a.sourceSize > b.sourceSize;
    return Text::compare(a.file.relativePath, b.file.relativePath) < 0;
}

bool startsWith(ByteView bytes, std::size_t at, std::string_view text) {
    if (bytes.size() < at + text.size())
        return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// An id is used as a file name as it is; anything that could leave the avatars folder is refused.
bool isSafeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

void writeAvatar(const ManifestFile& file, const fs::path& source, const fs::path& target,
                 const OpenedBackup* opened) {
    // Both paths write aside and rename over the target, so a failure leaves the old picture in place.
    if (decrypts(file, opened)) {
        const SecretBytes key = opened->unlocker()->keyBag.unwrapPersistentKey(*file.encryptionKey);
        BackupCrypto::decryptFile(source, target, key, file.plaintextSize);
    } else {
        FileSystem::copyFileAtomically(source, target);
    }
}

} // namespace

std::optional<ParsedName> parseFileName(std::string_view name) {
    // Folders with dots or dashes do not matter, as they are dropped first. Splitting at the last
    // dot and then at the last dash turns "a-b-7.jpg" into user "a-b" and version 7; "a-7.x.jpg"
    // fails because "7.x" is not all digits.
    const std::string last = PathText::lastPathComponent(name);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    const std::string_view stem = std::string_view(last).substr(0, dot);
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view versionText = stem.substr(dash + 1);
    const std::string_view user = stem.substr(0, dash);
    if (versionText.empty() || user.empty() ||
        !std::all_of(versionText.begin(), versionText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t version = 0;
    for (const char c : versionText) {
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. With version
        // 922337203685477580 a digit 7 still fits and gives INT64_MAX exactly; a digit 8 lowers
        // the limit to 922337203685477579 and the name is rejected.
        if (version > (INT64_MAX - digit) / 10)
            return std::nullopt;
        version = version * 10 + digit;
    }
    return ParsedName{std::string(user), version};
}

Index index(const std::vector<ManifestFile>& files, const fs::path& backup) {
    // Gathered outside the text map, whose values can only be replaced whole.
    std::map<std::string, std::vector<ProfilePictureCandidate>> lists;
    for (const ManifestFile& file : files) {
        const std::string name = PathText::lastPathComponent(file.relativePath);
        const auto parsed = parseFileName(name);
        if (!parsed)
            continue;
        std::int64_t size = 0;
        // A file whose size cannot be measured stays a candidate with size 0 and so ranks behind
        // larger ones of the same kind and version; whether it can be read is found out in select.
        if (const auto stored = OpenedBackup::storedFileURL(backup, file.fileID))
            size = measured(*stored).value_or(0);
        ProfilePictureCandidate candidate{file, parsed->jidUser, parsed->version,
                                          Text::lower(PathText::pathExtension(name)) == "thumb", size};
        lists[Text::nfc(Text::lower(parsed->jidUser))].push_back(std::move(candidate));
    }
    Index byUser;
    for (auto& [key, list] : lists)
        byUser.insertOrAssign(key, std::move(list));
    return byUser;
}

std::vector<std::string> matchingUsers(std::string_view forJID, const ChatStorageSnapshot& snapshot) {
    std::vector<std::string> identifiers{std::string(forJID)};
    for (std::string& alias : snapshot.aliasJIDs(forJID))
        identifiers.push_back(std::move(alias));

    std::vector<std::string> users;
    for (const std::string& identifier : identifiers) {
        const std::string trimmed = Text::trim(identifier);
        if (trimmed.empty())
            continue;
        // Everything from the first "@" on is cut: "Ab@x" and "ab@y" both give "ab", which is
        // listed once, "@x" gives an empty part and is skipped, and an identifier without "@" is
        // kept whole.
        const std::string user = Text::lower(trimmed.substr(0, trimmed.find('@')));
        if (user.empty() || std::any_of(users.begin(), users.end(),
                                        [&](const std::string& u) { return Text::equal(u, user); }))
            continue;
        users.push_back(user);
    }
    return users;
}

std::optional<Selection> select(std::string_view forJID, const ChatStorageSnapshot& snapshot,
                                const Index& byUser, const fs::path& backup, const OpenedBackup* opened) {
    std::vector<ProfilePictureCandidate> candidates;
    for (const std::string& user : matchingUsers(forJID, snapshot))
        if (const auto* list = byUser.find(user))
            candidates.insert(candidates.end(), list->begin(), list->end());

    // Each round tries the best remaining candidate and drops it if its bytes show no known
    // format, so an unreadable full picture gives way to the next in rank. No file ranked below
    // the first usable one is opened.
    while (!candidates.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < candidates.size(); ++i)
            if (better(candidates[i], candidates[best]))
                best = i;
        // A copy, because erase_if moves elements within the vector while the predicate still
        // compares against the chosen one.
        const ProfilePictureCandidate chosen = candidates[best];
        if (const auto bytes = header(chosen, backup, opened))
            if (const auto format = detectFormat(*bytes))
                return Selection{chosen, *format};
        // Removes every entry for the same file, should it be listed twice; at least the chosen
        // one goes, so the loop ends.
        std::erase_if(candidates, [&](const ProfilePictureCandidate& c) {
            return c.file.fileID == chosen.file.fileID && c.file.relativePath == chosen.file.relativePath;
        });
    }
    return std::nullopt;
}

std::optional<ProfilePictureFormat> detectFormat(ByteView header) {
    const ByteView bytes = header.first(std::min(header.size(), headerLength));
    if (bytes.size() < 3)
        return std::nullopt;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ProfilePictureFormat::jpeg;
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n"))
        return ProfilePictureFormat::png;
    if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a"))
        return ProfilePictureFormat::gif;
    if (bytes.size() >= 12 && startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP"))
        return ProfilePictureFormat::webp;
    // Bytes 4 to 7 name the box and bytes 8 to 11 its major brand. Other media files start with
    // the same box, so the brand must match too: "ftypmif1" at offset 4 gives heic, "ftypisom"
    // falls through to absent.
    if (bytes.size() >= 12 && startsWith(bytes, 4, "ftyp"))
        for (const std::string_view brand : {"heic", "heif", "mif1", "msf1"})
            if (startsWith(bytes, 8, brand))
                return ProfilePictureFormat::heic;
    return std::nullopt;
}

Counts attachAndCopy(std::vector<ArchiveChat>& to, const std::vector<ManifestFile>& profileFiles,
                     const ChatStorageSnapshot& snapshot, const fs::path& backup, const fs::path& destination,
                     const OpenedBackup* opened, const TranscriptStyle& style) {
    std::vector<ArchiveChat>& chats = to;
    // The writer would make colliding ids unique only after the pictures were named, so two chats could
    // share one avatar file; allocating the final ids here lets both use the same names.
    const std::vector<std::string> ids = ChatArchiveWriter::uniqueIDs(chats, style);
    // Runs before the early returns below, so the chats carry their final ids even when there are
    // no pictures.
    for (std::size_t i = 0; i < chats.size(); ++i)
        chats[i].id = ids[i];

    Counts counts;
    if (profileFiles.empty() || chats.empty())
        return counts;
    const Index byUser = index(profileFiles, backup);
    if (byUser.empty())
        return counts;

    const fs::path avatars = destination / avatarsFolder;
    fs::create_directories(avatars);

    for (ArchiveChat& chat : chats) {
        const auto selection = select(chat.jid, snapshot, byUser, backup, opened);
        if (!selection)
            continue;
        const ManifestFile& file = selection->candidate.file;
        const std::string_view extension = fileExtension(selection->format);
        if (!isSafeFileName(chat.id)) {
            ++counts.failed;
            continue;
        }
        const std::string name = chat.id + "." + std::string(extension);
        const fs::path target = avatars / name;
        const std::string relativePath = std::string(avatarsFolder) + "/" + name;

        // The format may differ from that of an earlier run: when a chat now gets "x.png", an
        // older "x.jpg" would otherwise remain beside it. A failed removal does not stop the chat.
        for (const std::string_view other : avatarExtensions)
            if (other != extension) {
                std::error_code ignored;
                fs::remove(avatars / (chat.id + "." + std::string(other)), ignored);
            }

        // The size an existing avatar must have to be left alone. The recorded plaintext size
        // comes first; without an opened backup the stored size serves, because the file is copied
        // unchanged. With an opened backup and no recorded size there is nothing to compare, and
        // the picture is written again.
        std::optional<std::int64_t> expectedSize = file.plaintextSize;
        if (!expectedSize && !opened)
            expectedSize = selection->candidate.sourceSize;
        if (expectedSize && *expectedSize < 0)
            expectedSize.reset();

        std::error_code ec;
        if (expectedSize && fs::exists(fs::symlink_status(target, ec)) && measured(target) == expectedSize) {
            chat.avatarRelativePath = relativePath;
            ++counts.skipped;
            continue;
        }

        const auto source = OpenedBackup::storedFileURL(backup, file.fileID);
        if (!source || !fs::exists(*source, ec))
            continue;

        // A readable header does not mean the whole file can be decrypted or copied. The path is
        // set only after the write has returned, so a chat whose picture fails here is counted and
        // gets no path to it.
        try {
            writeAvatar(file, *source, target, opened);
        } catch (const std::exception&) {
            ++counts.failed;
            continue;
        }
        chat.avatarRelativePath = relativePath;
        ++counts.copied;
    }
    return counts;
}

} // namespace corvale::ProfilePictures
