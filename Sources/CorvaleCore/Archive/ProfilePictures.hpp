#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Archive/ArchiveChat.hpp"
#include "Archive/ProfilePictureCandidate.hpp"
#include "Archive/ProfilePictureFormat.hpp"
#include "Backup/BackupCrypto.hpp"
#include "Model/ManifestFile.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Model/TranscriptStyle.hpp"
#include "Chats/ChatStorageSnapshot.hpp"
#include "Support/TextMap.hpp"

/// Gives the chats of the Chat Archive their profile pictures: picks each chat's best picture among
/// WhatsApp's "Media/Profile/{user}-{version}.{extension}" files and copies (or decrypts) it into the
/// content root's "avatars" folder.
namespace corvale::ProfilePictures {

/// The parts of a profile picture's file name.
struct ParsedName {
    std::string jidUser;
    std::int64_t version = 0;

    friend bool operator==(const ParsedName&, const ParsedName&) = default;
};

/// A chat's chosen picture and the format its first bytes show.
struct Selection {
    ProfilePictureCandidate candidate;
    ProfilePictureFormat format = ProfilePictureFormat::jpeg;

    friend bool operator==(const Selection&, const Selection&) = default;
};

/// What `attachAndCopy` did: pictures written, pictures already in place, and pictures that could not be
/// read, decrypted or written (those chats have no avatar; the export counts them as failed items).
struct Counts {
    std::int64_t copied = 0;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;

    friend bool operator==(const Counts&, const Counts&) = default;
};

/// User key (the user part in lower case) to that user's candidates, in the order of the profile files.
using Index = TextMap<std::vector<ProfilePictureCandidate>>;

/// The extensions an avatar file may have, in the order of `ProfilePictureFormat`.
inline constexpr std::array<std::string_view, 5> avatarExtensions = {"jpg", "png", "gif", "webp", "heic"};

/// Gives every chat its final archive id (`ChatArchiveWriter::uniqueIDs` under `style`, which the writer
/// then keeps), then for each chat with a usable picture writes "avatars/{id}.{extension}" under
/// `destination` (left in place when it already has the expected size) and sets `avatarRelativePath`.
/// A picture that cannot be read, decrypted or written is counted as failed and the others go on.
/// Creates nothing without profile files, chats or parsable names. Throws the file system's error only
/// when the avatars folder cannot be created.
Counts attachAndCopy(std::vector<ArchiveChat>& to, const std::vector<ManifestFile>& profileFiles,
                     const ChatStorageSnapshot& snapshot, const std::filesystem::path& backup,
                     const std::filesystem::path& destination, const OpenedBackup* opened,
                     const TranscriptStyle& style);

/// The candidates of the files whose last path component parses, each with its stored file's size (0
/// when it cannot be measured). Total.
Index index(const std::vector<ManifestFile>& files, const std::filesystem::path& backup);

/// User part and version of "{user}-{version}.{extension}" (the last "-" of the stem splits them; the
/// version is plain ASCII digits within the signed 64-bit range); absent for any other name. Total.
std::optional<ParsedName> parseFileName(std::string_view name);

/// The lower-case user parts of the chat identifier and of its aliases, in that order, without empty
/// ones and repeats. Total.
std::vector<std::string> matchingUsers(std::string_view forJID, const ChatStorageSnapshot& snapshot);

/// The best candidate of the chat's users whose first bytes show a known format (full pictures before
/// thumbnails, then higher version, larger stored file, first path); absent when none does. Unreadable
/// candidates are passed over. Total.
std::optional<Selection> select(std::string_view forJID, const ChatStorageSnapshot& snapshot,
                                const Index& byUser, const std::filesystem::path& backup,
                                const OpenedBackup* opened);

/// The format shown by the first (at most 16) bytes; absent for fewer than 3 bytes or no known
/// signature. Total.
std::optional<ProfilePictureFormat> detectFormat(ByteView header);

} // namespace corvale::ProfilePictures
