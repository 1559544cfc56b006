#include "Export/ExportRun.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "Archive/ChatArchiveWriter.hpp"
#include "Archive/MessageView.hpp"
#include "Archive/ProfilePictures.hpp"
#include "Backup/BackupCrypto.hpp"
#include "Backup/OpenedBackup.hpp"
#include "Backup/TemporaryBackupDatabase.hpp"
#include "Chats/ContactsReader.hpp"
#include "Chats/NameResolver.hpp"
#include "Export/ExportLayout.hpp"
#include "Export/MediaCopier.hpp"
#include "Model/Constants.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/MediaKind.hpp"
#include "Support/FileSystem.hpp"
#include "Support/PathText.hpp"
#include "Support/Text.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

// Date stamps in file names do not follow the user's language or calendar: an export made after a
// change of either finds the files of the earlier one under the same names.
constexpr std::string_view stampLocale = "en_US_POSIX@calendar=gregorian;numbers=latn";
// In seconds, the unit of `now`.
constexpr double throttleInterval = 0.1;
constexpr std::string_view transcriptHTML = "_transcript.html";
constexpr std::string_view transcriptText = "_transcript.txt";
constexpr std::string_view finderMetadata = ".DS_Store";

// These names do not count as media: `presentFiles` leaves them out, and a leftover folder holding
// nothing else may be deleted. The comparison is exact, including case.
bool isTranscriptOrFinderFile(std::string_view name) {
    return name == transcriptHTML || name == transcriptText || name == finderMetadata;
}

// The one POSIX question of the run: may this process write into the folder?
bool isWritable(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

// Goes by the extension alone, never by the content. Requests, transcripts and archive all ask
// here, so a file has the same kind in each of them.
MediaKind kindOf(std::string_view path) {
    return MediaKinds::classify(PathText::pathExtension(PathText::lastPathComponent(path)));
}

// Stands in for the identifier of a chat whose record has an empty one: key 12 gives "chat-12".
// `addTranscriptOwners` and `buildTranscriptJobs` must build it alike, or a job would look for a
// folder allocated under another owner.
std::string chatKey(std::int64_t pk) { return "chat-" + std::to_string(pk); }

// A media path of the chat database as the backup's file index names the file.
std::string mediaKey(const std::string& mediaLocalPath) {
    // "Media/a.jpg" becomes "Message/Media/a.jpg", and a path that already has the prefix stays as
    // it is. The maps of exported names and paths are keyed by the long form, so a lookup without
    // this step would miss.
    return mediaLocalPath.starts_with("Message/") ? mediaLocalPath : "Message/" + mediaLocalPath;
}

// The destination is `<content root>/<chat folder>/<name>`, so the parent's last component is the
// chat folder. A link-only entry that was not found has an empty destination and must be skipped
// before this is called.
std::string folderOf(const ExportPlanner::PlannedCopy& copy) {
    return copy.dest.parent_path().filename().string();
}

// The `count` bytes of a file that end at `end`; fewer when it is shorter or cannot be read (or is no
// regular file).
std::string readTail(const fs::path& path, std::size_t count, std::int64_t end) {
    std::string bytes(count, '\0');
    try {
        const std::optional<FileSystem::ReadableFile> file = FileSystem::openForReading(path);
        if (!file || end > file->size || end < static_cast<std::int64_t>(count) ||
            ::lseek(file->descriptor.get(), end - static_cast<std::int64_t>(count), SEEK_SET) < 0 ||
            FileSystem::readBytes(file->descriptor.get(), bytes.data(), count) != count)
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return bytes;
}

// The sender names of one chat's messages. A name depends only on the chat and on the message's sender
// fields, which repeat from message to message, so each combination is resolved once.
class SenderNames {
public:
    // Snapshot and style are held by reference and must outlive this object; the chat record is
    // its own copy.
    SenderNames(const ChatStorageSnapshot& snapshot, std::optional<ChatRecord> chat,
                const TranscriptStyle& style)
        : snapshot_(snapshot), chat_(std::move(chat)), style_(style) {}

    // The message's record must outlive this object: the names are kept under views of its fields.
    const std::string& of(const MessageRecord& message) {
        if (message.isFromMe)
            return style_.youLabel;
        const Key key{message.groupMemberPK, viewOf(message.fromJID), viewOf(message.pushName)};
        // Messages of one sender mostly come in runs.
        if (last_ && last_->first == key)
            return last_->second;
        auto [it, isNew] = names_.try_emplace(key);
        if (isNew)
            it->second = snapshot_.senderName(message, chat_, style_);
        last_ = &*it;
        return it->second;
    }

private:
    // The fields a sender name depends on, byte for byte.
    struct Key {
        std::optional<std::int64_t> groupMemberPK;
        std::optional<std::string_view> fromJID, pushName;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            const std::hash<std::string_view> text;
            std::size_t h = key.groupMemberPK ? std::hash<std::int64_t>()(*key.groupMemberPK) : 0x51ED27;
            for (const auto& part : {key.fromJID, key.pushName})
                h = h * 1'000'003 ^ (part ? text(*part) : 0x2545F491);
            return h;
        }
    };
    static std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    }

    const ChatStorageSnapshot& snapshot_;
    std::optional<ChatRecord> chat_;
    const TranscriptStyle& style_;
    std::unordered_map<Key, std::string, KeyHash> names_;
    const std::pair<const Key, std::string>* last_ = nullptr;
};

class Stopwatch {
public:
    // Each lap starts where the one before ended, so consecutive laps leave no gap between them;
    // the first counts from construction.
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace

struct ExportRun::JobMessages {
    // The views point into `senders` for their sender names, so both live as long as the views.
    SenderNames senders;
    std::vector<MessageView> views;
};

// Only stores what `run` needs. Minus infinity as the time of the last report makes the first
// interval infinite, so the throttle cannot drop the first report, whatever the clock starts from.
ExportRun::ExportRun(const Exporter& exporter, fs::path backupAt, fs::path destination, ExportOptions options,
                     std::optional<std::string> password, ProgressCallback progress,
                     CancellationCheck isCancelled, ExportRunSettings settings)
    : timeZone_(exporter.timeZone), locale_(exporter.locale), style_(exporter.transcriptStyle),
      backupAt_(std::move(backupAt)), destination_(std::move(destination)), options_(std::move(options)),
      password_(std::move(password)), progress_(std::move(progress)), isCancelled_(std::move(isCancelled)),
      settings_(std::move(settings)), lastReport_(-std::numeric_limits<double>::infinity()) {}

ExportRun::~ExportRun() {
    for (const FileSystem::TemporaryFolder& folder : temporaryFolders_)
        folder.remove();
    if (opened_)
        opened_->cleanup();
}

ExportSummary ExportRun::run() {
    Stopwatch watch;
    reportDirectly(ExportProgress::Phase::preparing, "", 0, 1);
    poll();
    open();
    times_.open = watch.lap();
    if (manifest_.chatStorage)
        readChats();
    if (manifest_.contacts)
        readContacts();
    times_.readChats = watch.lap();
    prepareDestination();
    buildRequests();
    // Must stand between the requests and the folder allocation: chats that have messages but no
    // selected media need a folder as well, and the allocator sees only the owners listed by then.
    if (options_.exportTranscripts)
        addTranscriptOwners();
    allocateFolders();
    planCopies();
    if (options_.exportTranscripts)
        buildTranscriptJobs();
    times_.plan = watch.lap();

    // One unit per copy, one per transcript job and one for the archive: 10 copies and 3 jobs make
    // 14. Without transcripts there are no jobs, and the total is 10. Link-only requests are not
    // counted.
    total_ = static_cast<std::int64_t>(copyCount_ + jobs_.size()) + (options_.exportTranscripts ? 1 : 0);
    copyMedia();
    // Has to wait until every move is done, since a folder still holding a file to be moved is not
    // empty yet.
    removeEmptiedLeftovers();
    times_.copy = watch.lap();
    if (options_.exportTranscripts) {
        writeTranscripts();
        times_.transcripts = watch.lap();
        writeArchive();
        times_.archive = watch.lap();
    } else {
        // `writeArchive` saves the folder map on the other branch. Here a failed save ends the run
        // with its exception, whereas there it only adds to the failure count.
        FolderManifest::save(contentRoot_, folderMap_);
    }
    ExportSummary result = summary();
    reportDirectly(ExportProgress::Phase::finished, "", shownTotal(), shownTotal());
    return result;
}

// MARK: Opening and reading

void ExportRun::poll() const {
    // The calls stand outside the `try` blocks that turn errors into counts, so a cancellation
    // ends the run instead of passing for one failed file.
    if (isCancelled_ && isCancelled_())
        throw CorvaleError::cancelled();
}

fs::path ExportRun::makeTemporaryFolder() {
    return temporaryFolders_.emplace_back(FileSystem::TemporaryFolder::create(temporaryFolderPrefix)).path();
}

void ExportRun::open() {
    // What a killed run left there (decrypted databases among it) goes before this run adds its own.
    FileSystem::removeAbandonedTemporaryFolders({temporaryFolderPrefix, manifestTemporaryFolderPrefix});
    opened_ = OpenedBackup::open(backupAt_, password_, progress_, isCancelled_, {});
    poll();
    manifest_ =
        ManifestStore::load(backupAt_, opened_->manifestDatabaseURL(), opened_->usesTemporaryManifest());
}

// Dereferences `manifest_.chatStorage`, so `run` calls it only when the manifest has that file.
// Unlike the contacts, chats that cannot be read end the run.
void ExportRun::readChats() {
    reportDirectly(ExportProgress::Phase::readingChats, "Reading chats\u2026", 0, 1);
    poll();
    const fs::path folder = makeTemporaryFolder();
    snapshot_ =
        Exporter::loadChatStorage(folder, backupAt_, manifest_, *manifest_.chatStorage, opened_.get());
    // The decrypted copy is read; it need not stay on disk for the rest of the run.
    FileSystem::removeQuietly(folder);
}

void ExportRun::readContacts() {
    try {
        const fs::path folder = makeTemporaryFolder();
        const fs::path database = folder / "ContactsV2.sqlite";
        opened_->materialize(*manifest_.contacts, database, FileSystem::privateFilePermissions);
        if (manifest_.contactsWAL)
            opened_->materialize(*manifest_.contactsWAL, folder / "ContactsV2.sqlite-wal",
                                 FileSystem::privateFilePermissions);
        if (manifest_.contactsSHM)
            TemporaryBackupDatabase::copyBackupFile(backupAt_, *manifest_.contactsSHM,
                                                    folder / "ContactsV2.sqlite-shm", opened_.get(),
                                                    FileSystem::privateFilePermissions);
        ContactsReader::Directory contacts = ContactsReader::directory(ContactsReader::load(database));
        FileSystem::removeQuietly(folder);
        ContactDirectory& directory = snapshot_.directory;
        directory.contactsByWhatsAppID = std::move(contacts.byID);
        directory.contactsByLID = std::move(contacts.byLID);
        directory.lidToPhoneJID = std::move(contacts.lidToPhone);
        directory.phoneToLID = std::move(contacts.phoneToLID);
    } catch (const std::exception&) {
        // Without the address book, chats and senders keep the chat database's own names.
    }
}

void ExportRun::prepareDestination() {
    destination_ = ExportLayout::exportRootFor(destination_);
    // Checked before the destination is created, so that nothing is ever made inside the backup.
    ExportLayout::checkOutsideBackup(destination_, backupAt_);
    fs::create_directories(destination_);
    if (!isWritable(destination_))
        throw CorvaleError::destinationNotWritable(destination_.string());
    contentRoot_ = ExportLayout::prepare(destination_, backupAt_);
    // Held until the run ends: a second export at once would remove this one's files midway.
    contentRootLock_ = ExportLayout::lockContentRoot(contentRoot_);
    ExportLayout::removeUnfinishedWrites(destination_, contentRoot_);
    nameForm_ = ExportLayout::nameForm(contentRoot_);
}

// MARK: Requests, folders and plan

ExportRun::CopySize ExportRun::sizeOnceCopied(const ManifestFile& file) const {
    const std::optional<std::int64_t> recorded =
        file.plaintextSize && *file.plaintextSize >= 0 ? file.plaintextSize : std::nullopt;
    // The stored file is what the copy reads; without it the recorded size is all there is to compare.
    const auto source = OpenedBackup::storedFileURL(backupAt_, file.fileID);
    std::error_code ec;
    const std::uintmax_t storedSize = source ? fs::file_size(*source, ec) : 0;
    if (!source || ec || storedSize > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max()))
        return {opened_->sourceSize(file), recorded};
    const auto stored = static_cast<std::int64_t>(storedSize);
    // A plain copy writes the stored file whole, whatever the backup's index says of its size.
    if (!file.encryptionKey || !opened_->unlocker())
        return {stored, recorded};
    // A decryption writes the recorded size when the stored blocks can hold it with their padding (1 to 16
    // bytes). A recorded 0, or a size the blocks cannot hold, is not the file's: then the padding tells the
    // size, and the copy strips it.
    const std::int64_t whole = stored / 16 * 16;
    if (recorded && *recorded > 0 && *recorded <= whole && *recorded >= whole - 16)
        return {*recorded, recorded};
    try {
        if (whole < 16)
            return {recorded.value_or(stored), recorded};
        const std::string tail = readTail(*source, whole >= 32 ? 32 : 16, whole);
        if (tail.size() != (whole >= 32 ? 32u : 16u))
            return {stored, std::nullopt};
        const SecretBytes key = opened_->unlocker()->keyBag.unwrapPersistentKey(*file.encryptionKey);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(tail.data());
        Bytes block = BackupCrypto::aesECB(key, ByteView(bytes + tail.size() - 16, 16), false);
        for (std::size_t i = 0; i < 16; ++i)
            block[i] ^= tail.size() == 32 ? bytes[i] : 0;
        if (const auto padding = BackupCrypto::pkcs7PaddingLength(block))
            return {whole - static_cast<std::int64_t>(*padding), std::nullopt};
    } catch (const std::exception&) {
    }
    // No valid padding: the copy fails on it too.
    return {stored, std::nullopt};
}

void ExportRun::buildRequests() {
    const FileNaming::StampFormatter formatter = FileNaming::stampFormatter(timeZone_, stampLocale);
    std::vector<ExportPlanner::Request> linkOnly;
    requests_.reserve(manifest_.media.size());
    for (const ManifestFile& file : manifest_.media) {
        const MediaKind kind = kindOf(file.relativePath);
        const bool selected = options_.includedKinds.contains(kind);
        // Files of other kinds matter only for the links of transcripts and archive.
        if (!selected && !options_.exportTranscripts)
            continue;
        poll();
        const std::optional<std::string> pathJID = FileNaming::chatJID(file.relativePath);
        std::string owner = snapshot_.ownerJID(file.relativePath, pathJID);
        const std::optional<MessageRecord> message = snapshot_.mediaMessage(file.relativePath);
        const std::optional<Date> date = message ? message->date : std::nullopt;
        const CopySize size = sizeOnceCopied(file);
        ExportPlanner::Request request{
            OpenedBackup::storedFileURL(backupAt_, file.fileID).value_or(fs::path()),
            file.relativePath,
            FileNaming::exportFileName(date, PathText::lastPathComponent(file.relativePath), formatter,
                                       nameForm_),
            owner,
            kind,
            size.written,
            date,
            file.encryptionKey,
            size.recorded,
            !selected};
        if (!selected) {
            linkOnly.push_back(std::move(request));
            continue;
        }
        if (ownerSet_.insert(owner).second)
            ownerJIDs_.push_back(owner);
        exportFileNames_[owner].push_back(request.desiredName);
        if (pathJID && FileNaming::normalizedKey(*pathJID) != FileNaming::normalizedKey(owner))
            pathJIDsByOwner_[owner].insert(*pathJID);
        requests_.push_back(std::move(request));
    }
    copyCount_ = requests_.size();
    std::move(linkOnly.begin(), linkOnly.end(), std::back_inserter(requests_));
}

// Adds the owners of chats that have messages but no selected media. The test for messages and the
// way the identifier is formed must match `buildTranscriptJobs`, which later asks for the folder
// of each of these chats.
void ExportRun::addTranscriptOwners() {
    for (const auto& [pk, record] : snapshot_.chats) {
        const auto messages = snapshot_.messagesByChat.find(pk);
        if (messages == snapshot_.messagesByChat.end() || messages->second.empty())
            continue;
        std::string canonical = snapshot_.canonicalChatJID(record.jid.empty() ? chatKey(pk) : record.jid);
        if (ownerSet_.insert(canonical).second)
            ownerJIDs_.push_back(std::move(canonical));
    }
}

void ExportRun::allocateFolders() {
    index_ = DestinationIndex::load(contentRoot_);
    persisted_ = FolderManifest::load(contentRoot_);
    folderMap_ = FolderAllocator::allocate(contentRoot_, ownerJIDs_, snapshot_, exportFileNames_, persisted_,
                                           index_, nameForm_);
    FolderManifest::save(contentRoot_, folderMap_);
}

std::string ExportRun::folderName(const std::string& jid) const {
    if (const auto found = folderMap_.find(jid); found != folderMap_.end())
        return found->second;
    const std::string canonical = snapshot_.canonicalChatJID(jid);
    if (const auto found = folderMap_.find(canonical); found != folderMap_.end())
        return found->second;
    for (const std::string& alias : snapshot_.aliasJIDs(jid))
        if (const auto found = folderMap_.find(alias); found != folderMap_.end())
            return found->second;
    const std::optional<ChatRecord> chat = snapshot_.chat(canonical);
    std::string title = chat ? NameResolver::chatTitle(chat->name, chat->jid, snapshot_.directory)
                             : NameResolver::chatTitle("", canonical, snapshot_.directory);
    return FileNaming::sanitizeFolderName(title.empty() ? canonical : title, nameForm_);
}

void ExportRun::planCopies() {
    const ExportPlanner::FolderNameFunction folderFor = [this](const std::string& jid) {
        return folderName(jid);
    };
    const ExportPlanner::LeftoversByOwner leftovers = ExportPlanner::leftoverFoldersByOwner(
        ownerJIDs_, pathJIDsByOwner_, folderMap_, persisted_, snapshot_, folderFor, index_);
    plan_ = ExportPlanner::plan(requests_, contentRoot_, folderFor, leftovers, index_);
    requests_ = {};
    for (const ExportPlanner::PlannedCopy& copy : plan_) {
        if (copy.linkOnly && !copy.alreadyPresent)
            continue;
        const std::string folder = folderOf(copy);
        std::string path = folder + "/" + copy.exportedName;
        exportedPaths_.insertOrAssign(copy.relativePath, path);
        plannedPathsByFolderKey_[FileNaming::normalizedKey(folder)].push_back(std::move(path));
    }
    // Link-only entries have served the name maps; the copy step sees only what it copies.
    plan_.resize(copyCount_);
}

// Makes one job per canonical identifier, so chat records that stand for the same conversation
// share one transcript. The first record met gives the job its title and `chatPK`; later ones only
// add their keys to `chatPKs`.
void ExportRun::buildTranscriptJobs() {
    std::unordered_map<std::string, std::size_t> jobOf;
    for (const auto& [pk, record] : snapshot_.chats) {
        const auto messages = snapshot_.messagesByChat.find(pk);
        if (messages == snapshot_.messagesByChat.end() || messages->second.empty())
            continue;
        std::string canonical = snapshot_.canonicalChatJID(record.jid.empty() ? chatKey(pk) : record.jid);
        // The stored value is the position the new job is about to take: with two jobs in the
        // list, a new chat gets 2. Each new key must therefore be followed by exactly one
        // `push_back`.
        const auto [it, isNew] = jobOf.try_emplace(Text::key(canonical), jobs_.size());
        if (!isNew) {
            jobs_[it->second].chatPKs.push_back(pk);
            continue;
        }
        // Settled before the job is built, because building it moves `canonical` away.
        std::string folder = folderName(canonical);
        jobs_.push_back(TranscriptJob{NameResolver::chatTitle(record.name, record.jid, snapshot_.directory),
                                      std::move(canonical),
                                      std::move(folder),
                                      pk,
                                      {pk}});
    }
}

// MARK: Reports

double ExportRun::now() const {
    // Only differences between two readings are used, so a clock supplied through the settings may
    // start anywhere.
    if (settings_.clock)
        return settings_.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ExportRun::report(ExportProgress::Phase phase, std::string fileName, bool force) {
    const double time = now();
    // Forced reports and those at the first and last count pass regardless of time. For the rest,
    // after a report at 5.00 one at 5.05 is dropped and one at 5.12 goes through.
    if (!force && completed_ != 0 && completed_ != total_ && time - lastReport_ < throttleInterval)
        return;
    if (progress_)
        progress_(ExportProgress{phase, std::move(fileName), completed_, shownTotal()});
    lastReport_ = time;
}

// Bypasses the throttle and leaves `lastReport_` alone. It serves the phases before `completed_`
// and `total_` are set, and the final report.
void ExportRun::reportDirectly(ExportProgress::Phase phase, std::string fileName, std::int64_t completed,
                               std::int64_t total) const {
    if (progress_)
        progress_(ExportProgress{phase, std::move(fileName), completed, total});
}

// MARK: Copies

// The copy step: the run's thread decides what each planned copy needs and hands the real copies to the
// pool well ahead, then takes their results back strictly in plan order, so that reports, index updates
// and counts come exactly as one copy after another would give them.
class ExportRun::CopyStep {
public:
    // Zero configured workers still give one thread, and nine give four.
    explicit CopyStep(ExportRun& run)
        : run_(run), pool_(std::clamp<std::size_t>(run.settings_.copyWorkers, 1, 4)) {}

    // Every round settles exactly one plan entry, while decisions run up to `lookAhead` entries
    // further on.
    void perform() {
        ExportRun& run = run_;
        const std::size_t lookAhead = std::max<std::size_t>(run.settings_.lookAhead, 1);
        for (std::size_t i = 0; i < run.copyCount_; ++i) {
            pollOrCancel();
            run.completed_ = static_cast<std::int64_t>(i);
            run.report(ExportProgress::Phase::copyingMedia, run.plan_[i].exportedName, false);
            // With a look-ahead of 8, the first round decides entries 0 to 8 and each later round
            // adds one until the plan runs out. At least entry `i` is always decided by now, so
            // the front of the window exists and belongs to it.
            for (; next_ < run.copyCount_ && next_ <= i + lookAhead; ++next_)
                window_.push_back(decide(run.plan_[next_]));
            const Decision decision = window_.front();
            window_.pop_front();
            conclude(run.plan_[i], decision);
            run.completed_ = static_cast<std::int64_t>(i + 1);
        }
    }

private:
    enum class Decision { present, failed, submitted };

    void pollOrCancel() {
        try {
            run_.poll();
        } catch (...) {
            // The pool is told before the exception leaves this thread's loop.
            pool_.cancel();
            throw;
        }
    }

    // What the run's thread settles before a copy: its folder, and a file the plan found in place. The
    // rest (a source that has gone, a file that appeared at the final name since the destination was
    // indexed, which is replaced) the copy threads find out for themselves: a file system call per file
    // here would make this thread the slowest part of the copy step.
    Decision decide(const ExportPlanner::PlannedCopy& copy) {
        try {
            // A folder enters the set only after it was created, so a failure is tried again with
            // the next file for that folder. The set spares a file system call for each further
            // file.
            if (std::string folder = copy.dest.parent_path().string(); !madeFolders_.contains(folder)) {
                fs::create_directories(folder);
                madeFolders_.insert(std::move(folder));
            }
            if (copy.alreadyPresent)
                return Decision::present;
            pool_.submit(job(copy));
            return Decision::submitted;
        } catch (const std::exception&) {
            // No job was handed over, for instance because the file's key could not be unwrapped.
            // `conclude` must not wait in this case, or it would take the result of a later copy.
            return Decision::failed;
        }
    }

    // A move gets no key because the leftover file is already plain; the same holds for a file the
    // backup stores unencrypted.
    MediaCopyJob job(const ExportPlanner::PlannedCopy& copy) const {
        MediaCopyJob job{copy.source,        copy.dest, std::nullopt,
                         copy.plaintextSize, copy.date, copy.movedFromLeftover};
        // Keys are unwrapped here, on the run's thread; the copy threads only see the file key.
        if (copy.encryptionKey && !copy.movedFromLeftover && run_.opened_->unlocker())
            job.fileKey = run_.opened_->unlocker()->keyBag.unwrapPersistentKey(*copy.encryptionKey);
        return job;
    }

    MediaCopyResult await() {
        // Without a cancellation check there is nothing to ask between waits, so a long timeout
        // does. Otherwise the wait is cut into 50 ms slices, which keeps cancelling prompt during
        // a large copy.
        if (!run_.isCancelled_)
            for (;;)
                if (auto result = pool_.next(std::chrono::milliseconds(1000)))
                    return std::move(*result);
        for (;;) {
            pollOrCancel();
            if (auto result = pool_.next(std::chrono::milliseconds(50)))
                return std::move(*result);
        }
    }

    // Folds one planned copy's outcome into the index and the counts.
    void conclude(const ExportPlanner::PlannedCopy& copy, Decision decision) {
        ExportRun& run = run_;
        const std::string folder = folderOf(copy);
        if (decision == Decision::present) {
            run.index_.addFile(folder, copy.exportedName, copy.sourceSize);
            ++run.skipped_;
            return;
        }
        if (decision != Decision::submitted) {
            ++run.failed_;
            return;
        }
        // Exactly one result is taken per submitted job. That keeps the results in step with the
        // plan, as they carry nothing here that is matched against the entry.
        const MediaCopyResult result = await();
        const bool placed =
            result.outcome == MediaCopyOutcome::copied || result.outcome == MediaCopyOutcome::dateNotSet;
        if (!placed) {
            ++run.failed_;
            return;
        }
        // The file has left its old folder. The folder is noted once, so that
        // `removeEmptiedLeftovers` looks only at folders this run took something from.
        if (copy.movedFromLeftover) {
            const std::string from = copy.source.parent_path().filename().string();
            run.index_.removeFile(from, copy.source.filename().string());
            if (std::find(run.leftoversMovedFrom_.begin(), run.leftoversMovedFrom_.end(), from) ==
                run.leftoversMovedFrom_.end())
                run.leftoversMovedFrom_.push_back(from);
        }
        // Records the size actually written, which can differ from the planned one.
        run.index_.addFile(folder, copy.exportedName, result.bytesWritten);
        // A file whose date could not be set is in place and linked, but it is not the copy that was
        // asked for: it counts as failed, not as copied.
        if (result.outcome == MediaCopyOutcome::dateNotSet) {
            ++run.failed_;
            return;
        }
        ++run.copied_;
        run.bytes_ += result.bytesWritten;
    }

    ExportRun& run_;
    MediaCopyPool pool_;
    // Holds the decisions from the current plan entry up to, but not including, `next_`. Only the
    // run's thread touches it.
    std::deque<Decision> window_;
    std::size_t next_ = 0;
    std::unordered_set<std::string> madeFolders_;
};

void ExportRun::copyMedia() {
    completed_ = 0;
    report(ExportProgress::Phase::copyingMedia, "", true);
    // The step is a temporary, so its pool is destroyed at the end of this statement, before the
    // leftovers are examined.
    CopyStep(*this).perform();
}

void ExportRun::removeEmptiedLeftovers() {
    for (const std::string& folder : leftoversMovedFrom_) {
        const fs::path path = contentRoot_ / folder;
        std::vector<fs::path> entries;
        try {
            entries = FileSystem::listFolder(path);
        } catch (const std::exception&) {
            continue;
        }
        std::error_code ec;
        // One other entry, be it a media file, a subfolder or a link that bears a transcript's
        // name, keeps the whole folder. `symlink_status` does not follow links, so a link is not
        // taken for a regular file. A completely empty folder passes.
        const bool onlyTranscripts = std::all_of(entries.begin(), entries.end(), [&](const fs::path& entry) {
            return isTranscriptOrFinderFile(entry.filename().string()) &&
                   fs::is_regular_file(fs::symlink_status(entry, ec));
        });
        if (!onlyTranscripts)
            continue;
        for (const fs::path& entry : entries) {
            fs::remove(entry, ec);
            index_.removeFile(folder, entry.filename().string());
        }
        // `remove` deletes only an empty folder, which is why the entries go first. If one of them
        // could not be deleted, this fails quietly and the folder stays.
        fs::remove(path, ec);
    }
}

// MARK: Transcripts and archive

std::vector<const MessageRecord*> ExportRun::messagesOf(const TranscriptJob& job) const {
    // The pointers lead into `snapshot_` and hold only as long as its message lists are not
    // changed.
    std::vector<const MessageRecord*> list;
    for (const std::int64_t pk : job.chatPKs)
        if (const auto found = snapshot_.messagesByChat.find(pk); found != snapshot_.messagesByChat.end())
            for (const MessageRecord& message : found->second)
                list.push_back(&message);
    if (job.chatPKs.size() > 1)
        // Each list is undated first, then by date; merged the same way, ties in record order.
        std::stable_sort(list.begin(), list.end(), [](const MessageRecord* a, const MessageRecord* b) {
            // An undated message sorts before every dated one, and two undated ones compare equal,
            // which leaves them in the order of `chatPKs`. Undated, 10:00 and 09:00 become
            // undated, 09:00, 10:00.
            if (!a->date || !b->date)
                return !a->date && b->date;
            return *a->date < *b->date;
        });
    return list;
}

std::optional<ChatRecord> ExportRun::chatRecord(const TranscriptJob& job) const {
    if (!job.chatPK)
        return std::nullopt;
    const auto found = snapshot_.chats.find(*job.chatPK);
    return found == snapshot_.chats.end() ? std::nullopt : std::optional<ChatRecord>(found->second);
}

std::unique_ptr<ExportRun::JobMessages> ExportRun::jobMessages(const TranscriptJob& job) const {
    auto messages =
        std::make_unique<JobMessages>(JobMessages{SenderNames(snapshot_, chatRecord(job), style_), {}});
    const std::unordered_set<std::string> present = presentFiles(job);
    const std::vector<const MessageRecord*> records = messagesOf(job);
    messages->views.reserve(records.size());
    for (const MessageRecord* record : records) {
        MessageView view{record, &messages->senders.of(*record)};
        if (record->mediaLocalPath) {
            view.kind = kindOf(*record->mediaLocalPath);
            if (const std::string* path = exportedPaths_.find(mediaKey(*record->mediaLocalPath))) {
                view.exportedPath = path;
                view.exported = present.contains(FileNaming::normalizedKey(*path));
            }
        }
        messages->views.push_back(view);
    }
    return messages;
}

std::unordered_set<std::string> ExportRun::presentFiles(const TranscriptJob& job) const {
    std::unordered_set<std::string> present;
    // The index may know the folder under another spelling. The keys are built from the job's
    // folder name, as `archiveMessage` looks paths up by the name the plan used.
    if (const auto folder = index_.resolvedFolder(job.folder))
        if (const auto files = index_.filesByFolder.find(*folder); files != index_.filesByFolder.end())
            for (const auto& [key, entry] : files->second)
                if (!isTranscriptOrFinderFile(entry.name))
                    present.insert(FileNaming::normalizedKey(job.folder + "/" + entry.name));
    if (const auto planned = plannedPathsByFolderKey_.find(FileNaming::normalizedKey(job.folder));
        planned != plannedPathsByFolderKey_.end())
        for (const std::string& path : planned->second)
            present.insert(FileNaming::normalizedKey(path));
    return present;
}

void ExportRun::writeTranscripts() {
    const std::int64_t copies = static_cast<std::int64_t>(copyCount_);
    for (std::size_t j = 0; j < jobs_.size(); ++j) {
        const TranscriptJob& job = jobs_[j];
        poll();
        completed_ = copies + static_cast<std::int64_t>(j);
        report(ExportProgress::Phase::writingTranscripts, job.name, true);
        const fs::path folder = contentRoot_ / job.folder;
        // A chat whose folder cannot be made fails alone (its files failed already); the archive still
        // holds its messages.
        std::error_code folderError;
        fs::create_directories(folder, folderError);

        std::unique_ptr<JobMessages> messages = jobMessages(job);
        const std::span<const MessageView> views = messages->views;
        if (folderError) {
            ++failed_;
        } else {
            // An unchanged chat leaves its transcripts alone instead of replacing each one (which, on file
            // systems that flush a file renamed over another, costs a disk write per chat).
            try {
                FileSystem::writeFileIfChanged(
                    folder / transcriptHTML,
                    TranscriptWriter::renderViewsHTML(job.name, views, style_, timeZone_, locale_));
                FileSystem::writeFileIfChanged(
                    folder / transcriptText,
                    TranscriptWriter::renderViewsText(job.name, views, timeZone_, locale_));
                ++transcripts_;
            } catch (const std::exception&) {
                ++failed_;
            }
        }

        for (const MessageView& view : views)
            if (view.exportedPath && view.record->mediaLocalPath && !view.record->mediaLocalPath->empty() &&
                !index_.contains(*view.exportedPath))
                ++unresolvedLinks_;
        // The chat list reads only the digest; the chat's file is written from the same views.
        archiveChats_.push_back(ArchiveChat{ChatArchiveWriter::safeID(job.jid, job.chatPK),
                                            job.name,
                                            job.jid,
                                            job.folder,
                                            NameResolver::isGroup(job.jid),
                                            {},
                                            std::nullopt,
                                            ChatArchiveWriter::viewsDigest(views)});
        jobMessages_.push_back(std::move(messages));
        completed_ = copies + static_cast<std::int64_t>(j + 1);
    }
}

void ExportRun::writeArchive() {
    completed_ = static_cast<std::int64_t>(copyCount_ + jobs_.size());
    report(ExportProgress::Phase::writingTranscripts, "Chat Archive", true);
    // Each part counts once when it fails and the others still run: chats without their pictures still
    // get an archive, and the folder manifest is saved whatever the archive gave.
    try {
        const ProfilePictures::Counts counts =
            ProfilePictures::attachAndCopy(archiveChats_, manifest_.profilePictures, snapshot_, backupAt_,
                                           contentRoot_, opened_.get(), style_);
        failed_ += counts.failed;
    } catch (const std::exception&) {
        ++failed_;
    }
    try {
        // The manifest's copy in the viewer folder is saved right after; it stays meanwhile.
        const std::string_view manifestCopy[] = {ExportLayout::manifestCopyName};
        ChatArchiveWriter::write(
            destination_, archiveChats_, style_,
            [this](std::size_t index) { return std::span<const MessageView>(jobMessages_[index]->views); },
            manifestCopy);
        archiveIndex_ = destination_ / ExportLayout::indexFileName;
    } catch (const std::exception&) {
        ++failed_;
    }
    try {
        FolderManifest::save(contentRoot_, folderMap_);
    } catch (const std::exception&) {
        ++failed_;
    }
}

// Counts the folders found on disk, those of earlier exports included, so the number can exceed
// the chats of this run. Hidden and reserved names are left out.
ExportSummary ExportRun::summary() {
    std::int64_t chatFolders = 0;
    std::error_code ec;
    for (fs::directory_iterator it(contentRoot_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from `ec`, which ends the loop: an entry whose status cannot be read is
        // passed over, and the count goes on.
        std::error_code statusError;
        if (!name.starts_with(".") && !FolderAllocator::isReservedFolderName(name) &&
            fs::is_directory(it->path(), statusError))
            ++chatFolders;
    }
    return ExportSummary{copied_,      skipped_,    transcripts_,  failed_,         bytes_,
                         destination_, chatFolders, archiveIndex_, unresolvedLinks_};
}

} // namespace corvale
