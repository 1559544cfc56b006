#include "Export/Exporter.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Backup/BackupInspector.hpp"
#include "Backup/ManifestStore.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Backup/TemporaryBackupDatabase.hpp"
#include "Chats/ChatStorageReader.hpp"
#include "Chats/FileNaming.hpp"
#include "Chats/NameResolver.hpp"
#include "Export/DiskSpace.hpp"
#include "Export/ExportDeduper.hpp"
#include "Export/ExportFailures.hpp"
#include "Export/ExportRun.hpp"
#include "Model/Constants.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/MediaKind.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/ScopeExit.hpp"
#include "Support/Text.hpp"

namespace corvale {

// Without a given style, one is matched to the locale. The match reads the member, because the
// parameter has been moved from by then; the class must therefore declare the locale before the
// transcript style.
Exporter::Exporter(std::string timeZone_, std::string locale_, std::optional<TranscriptStyle> style)
    : timeZone(std::move(timeZone_)), locale(std::move(locale_)),
      transcriptStyle(style ? std::move(*style) : TranscriptStyle::matching(locale)) {}

// ICU hands over ownership of the zone it creates, hence the unique_ptr. A zone with an empty
// identifier is reported as UTC.
std::string Exporter::defaultTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() ? std::string("UTC") : text;
}

std::string Exporter::defaultLocale() { return icu::Locale::getDefault().getName(); }

BackupInfo Exporter::inspect(const std::filesystem::path& backupAt) const {
    return ExportFailures::translated({backupAt, std::nullopt},
                                      [&] { return BackupInspector::inspect(backupAt); });
}

std::int64_t Exporter::freeSpace(const std::filesystem::path& at) const {
    return DiskSpace::availableBytes(at);
}

ExportSummary Exporter::export_(const std::filesystem::path& backupAt,
                                const std::filesystem::path& destination, const ExportOptions& options,
                                const std::optional<std::string>& password, const ProgressCallback& progress,
                                const CancellationCheck& isCancelled) const {
    return ExportFailures::translated({backupAt, destination}, [&] {
        return ExportRun(*this, backupAt, destination, options, password, progress, isCancelled).run();
    });
}

DedupeSummary Exporter::dedupe(const std::filesystem::path& destination, bool apply) const {
    return ExportDeduper::run(destination, apply);
}

ScanResult Exporter::scan(const std::filesystem::path& backupAt, const std::optional<std::string>& password,
                          const UnlockReportCallback& unlockReport,
                          const CancellationCheck& isCancelled) const {
    return ExportFailures::translated(
        {backupAt, std::nullopt}, [&] { return scanBackup(backupAt, password, unlockReport, isCancelled); });
}

ScanResult Exporter::scanBackup(const std::filesystem::path& backupAt,
                                const std::optional<std::string>& password,
                                const UnlockReportCallback& unlockReport,
                                const CancellationCheck& isCancelled) const {
    if (isCancelled && isCancelled())
        throw CorvaleError::cancelled();
    // What a killed run left in the temporary folder (decrypted databases among it) goes first.
    FileSystem::removeAbandonedTemporaryFolders({temporaryFolderPrefix, manifestTemporaryFolderPrefix});

    std::unique_ptr<OpenedBackup> opened =
        OpenedBackup::open(backupAt, password, {}, isCancelled, unlockReport);
    const auto cleanup = ScopeExit([&] { opened->cleanup(); });

    const ManifestStore manifest =
        ManifestStore::load(backupAt, opened->manifestDatabaseURL(), opened->usesTemporaryManifest());

    ScanResult result;
    // Sizes may come from the stored files; each is read once and serves both walks over the media.
    std::vector<std::int64_t> sizes;
    sizes.reserve(manifest.media.size());
    for (const ManifestFile& file : manifest.media) {
        const MediaKind kind =
            MediaKinds::classify(PathText::pathExtension(PathText::lastPathComponent(file.relativePath)));
        const std::int64_t size = sizes.emplace_back(opened->sourceSize(file));
        result.statsByKind[kind].add(size);
        result.totalBytes += size;
    }

    ChatStorageSnapshot snapshot;
    if (manifest.chatStorage) {
        // Made outside the guard below: a temporary folder that cannot be made says nothing about the chat
        // database, and dropping its error would show every chat of the backup without messages.
        const FileSystem::TemporaryFolder folder = FileSystem::TemporaryFolder::create(temporaryFolderPrefix);
        const auto removeFolder = ScopeExit([&] { folder.remove(); });
        try {
            snapshot =
                loadChatStorage(folder.path(), backupAt, manifest, *manifest.chatStorage, opened.get());
        } catch (...) {
            // An unreadable chat database leaves the chats without message counts; the media still scan.
            snapshot = ChatStorageSnapshot{};
        }
    }

    result.chats = scanChats(snapshot, manifest, sizes);
    std::int64_t chatsWithMessages = 0;
    for (const auto& [pk, messages] : snapshot.messagesByChat)
        if (!messages.empty())
            ++chatsWithMessages;

    result.chatCount =
        std::max<std::int64_t>(static_cast<std::int64_t>(result.chats.size()), chatsWithMessages);
    result.mediaFileCount = static_cast<std::int64_t>(manifest.media.size());
    result.skippedThumbnailCount = static_cast<std::int64_t>(manifest.skippedThumbnails.size());
    result.hasChatStorage = manifest.chatStorage.has_value();
    result.whatsAppDomain = manifest.domain;
    return result;
}

ChatStorageSnapshot Exporter::loadChatStorage(const std::filesystem::path& folder,
                                              const std::filesystem::path& backup,
                                              const ManifestStore& manifest, const ManifestFile& chatFile,
                                              const OpenedBackup* opened) {
    const std::filesystem::path database = folder / "ChatStorage.sqlite";
    constexpr auto mode = FileSystem::privateFilePermissions;
    TemporaryBackupDatabase::copyBackupFile(backup, chatFile, database, opened, mode);
    if (manifest.chatStorageWAL)
        TemporaryBackupDatabase::copyBackupFile(backup, *manifest.chatStorageWAL,
                                                folder / "ChatStorage.sqlite-wal", opened, mode);
    if (manifest.chatStorageSHM)
        TemporaryBackupDatabase::copyBackupFile(backup, *manifest.chatStorageSHM,
                                                folder / "ChatStorage.sqlite-shm", opened, mode);
    return ChatStorageReader::load(database);
}

// Works in three passes: media totals per owner, then chat records with their message counts, then
// the totals joined to the entries. The media pass must come first, since it decides whether a
// record without messages is listed.
std::vector<ScanChat> Exporter::scanChats(const ChatStorageSnapshot& snapshot, const ManifestStore& manifest,
                                          const std::vector<std::int64_t>& sizes) const {
    // Owners keyed by the NFC form, so canonically equal identifiers meet; std::map keeps the walk
    // deterministic.
    struct Owned {
        std::string jid;
        std::int64_t count = 0;
        std::int64_t bytes = 0;
    };
    std::map<std::string, Owned> media;
    for (std::size_t i = 0; i < manifest.media.size(); ++i) {
        const ManifestFile& file = manifest.media[i];
        const std::optional<std::string> pathJID = FileNaming::chatJID(file.relativePath);
        const std::string owner = snapshot.canonicalChatJID(snapshot.ownerJID(file.relativePath, pathJID));
        Owned& owned = media[Text::key(owner)];
        // The first spelling of an identifier is the one shown; later ones that are canonically
        // equal only add to the totals.
        if (owned.jid.empty())
            owned.jid = owner;
        owned.count += 1;
        owned.bytes += sizes[i];
    }

    std::map<std::string, ScanChat> entries;
    // Ascending primary keys: when several records share one identifier, the last one's title stands.
    for (const auto& [pk, record] : snapshot.chats) {
        // A record without an identifier gets one from its primary key, such as "chat-7", so that
        // such records do not all merge into one chat.
        const std::string key = record.jid.empty() ? "chat-" + std::to_string(record.pk) : record.jid;
        const std::string canonical = snapshot.canonicalChatJID(key);
        const std::string mapKey = Text::key(canonical);
        const auto messages = snapshot.messagesByChat.find(record.pk);
        const std::int64_t messageCount = messages == snapshot.messagesByChat.end()
                                              ? 0
                                              : static_cast<std::int64_t>(messages->second.size());
        // Records with neither messages nor media are left out.
        if (messageCount == 0 && !media.contains(mapKey))
            continue;
        // A second record of the same chat finds the existing entry: its messages are added, so 40
        // and 2 give 42, while its title replaces the earlier one.
        auto [it, inserted] = entries.try_emplace(mapKey, ScanChat{canonical, "", 0, 0, 0});
        it->second.name = NameResolver::chatTitle(record.name, record.jid, snapshot.directory);
        it->second.messageCount += messageCount;
    }

    for (const auto& [mapKey, owned] : media) {
        auto it = entries.find(mapKey);
        // Owners known only from media files get an entry with zero messages, titled from their
        // identifier if no chat record is found.
        if (it == entries.end()) {
            std::string name;
            if (const std::optional<ChatRecord> record = snapshot.chat(owned.jid))
                name = NameResolver::chatTitle(record->name, record->jid, snapshot.directory);
            else
                name = NameResolver::chatTitle("", owned.jid, snapshot.directory);
            it = entries.emplace(mapKey, ScanChat{owned.jid, std::move(name), 0, 0, 0}).first;
        }
        // Assigned rather than added, as the first pass already summed all files of this owner.
        it->second.mediaFileCount = owned.count;
        it->second.mediaBytes = owned.bytes;
    }

    std::vector<ScanChat> chats;
    chats.reserve(entries.size());
    for (auto& [mapKey, chat] : entries)
        chats.push_back(std::move(chat));
    // Chats whose names compare equal are ordered by identifier, which keeps the list the same
    // from scan to scan.
    std::stable_sort(chats.begin(), chats.end(), [&](const ScanChat& a, const ScanChat& b) {
        const int byName = Text::localizedCaseInsensitiveCompare(a.name, b.name, locale);
        if (byName != 0)
            return byName < 0;
        return Text::compare(a.jid, b.jid) < 0;
    });
    return chats;
}

} // namespace corvale
