#include "Controller/ExportViewModel.hpp"

#include <exception>
#include <system_error>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "Controller/BackupPasswordStore.hpp"
#include "Controller/CoreBridge.hpp"
#include "Controller/DesktopWorkspace.hpp"
#include "Controller/ErrorTexts.hpp"
#include "Controller/FinderSupport.hpp"
#include "Controller/L10n.hpp"
#include "Controller/PathText.hpp"
#include "Model/CorvaleError.hpp"
#include "Support/Text.hpp"
#include "Support/TextEquality.hpp"

namespace pellmoor {

namespace {

// Callers may pass an empty callback; calling an empty `std::function` would throw.
void finish(const ExportViewModel::Done& done) {
    if (done)
        done();
}

/// One identity per folder: the canonical path when the folder exists, else the cleaned absolute path
/// (no trailing "/", no "." or ".." components). Worked out on the path's bytes, which text could change.
std::filesystem::path canonicalFolder(const std::filesystem::path& url) {
    std::error_code error;
    if (auto canonical = std::filesystem::canonical(url, error); !error)
        return canonical;
    auto absolute = std::filesystem::absolute(url, error);
    if (error)
        absolute = url;
    auto cleaned = absolute.lexically_normal();
    if (!cleaned.has_filename() && cleaned.has_relative_path())
        cleaned = cleaned.parent_path();
    return cleaned;
}

/// Paths name the same folder when their texts are canonically equivalent; a path that is not UTF-8 has no
/// such text (its repair would make "caf\xE9" and "caf\xE8" alike), so only its own bytes match it.
bool samePath(const std::string& a, const std::string& b) {
    return a == b ||
           (corvale::Text::isValidUTF8(a) && corvale::Text::isValidUTF8(b) && corvale::Text::same(a, b));
}

// The overload with an error code does not throw for a file system error; a folder that cannot be
// examined counts as missing.
bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// An exception pointer reveals its type only by being thrown again, hence the local rethrow. A
// null pointer is tested first because rethrowing one is undefined.
bool isCancelledError(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const corvale::CorvaleError& e) {
        return e.errorCase() == corvale::CorvaleError::Case::cancelled;
    } catch (...) {
        return false;
    }
}

/// User-started work runs on the shared pool; measuring folder sizes walks every file of every backup, so it
/// gets a pool of its own at low priority.
QThreadPool* userPool() { return QThreadPool::globalInstance(); }
QThreadPool* backgroundPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool(QCoreApplication::instance());
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return pool;
}
/// Free space and existence checks: a dead network drive holds each of them in its system call for as long
/// as the mount hangs, so they never take threads from the shared pool, and this one has room for many. It
/// is never destroyed: the program does not wait for a hung probe at its exit.
QThreadPool* probePool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(32);
        return created;
    }();
    return pool;
}

QThreadPool* poolFor(ExportViewModel::Pool pool) {
    switch (pool) {
    case ExportViewModel::Pool::user:
        return userPool();
    case ExportViewModel::Pool::background:
        return backgroundPool();
    case ExportViewModel::Pool::probe:
        return probePool();
    }
    return userPool();
}

} // namespace

template <typename T, typename Work, typename Then>
void ExportViewModel::runOffMain(Pool pool, Work work, Then then) {
    QPointer<ExportViewModel> self(this);
    poolFor(pool)->start([self, work = std::move(work), then = std::move(then)]() {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        // The application object outlives every view model; the guard drops a result whose view model is
        // gone. A probe the program did not wait for may return after the application itself.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [self, then, value = std::move(value), error]() mutable {
                if (self)
                    then(std::move(value), error);
            },
            Qt::QueuedConnection);
    });
}

// The folder picker comes from the caller; everything else is the real implementation for this
// system.
ExportViewModel::Services ExportViewModel::systemServices(std::shared_ptr<FolderPicker> pickers) {
    return Services{CoreBridge::realOperations(),
                    std::make_shared<BackupPasswordStore>(),
                    std::move(pickers),
                    std::make_shared<DesktopWorkspace>(),
                    std::make_shared<NoBookmarkService>(),
                    std::make_shared<SystemClock>(),
                    std::make_shared<SystemPaths>()};
}

// `core`, `clock` and `paths` must be set, since they are used without a null test. Without
// `pickers` or `passwords` the matching actions are refused or left out.
ExportViewModel::ExportViewModel(Services services, std::optional<std::filesystem::path> preferencesURL,
                                 QObject* parent)
    : QObject(parent), services(std::move(services)),
      includedKinds_(corvale::MediaKinds::allCases.begin(), corvale::MediaKinds::allCases.end()) {
    // The parameter `services` has been moved from by now, so the member must be named through
    // `this->`; the bare name would reach the emptied parameter.
    this->preferencesURL = preferencesURL
                               ? *preferencesURL
                               : CoreBridge::preferencesFile(this->services.paths->applicationSupport());
    preferences = CoreBridge::loadPreferences(this->preferencesURL);
}

ExportViewModel::~ExportViewModel() = default;

void ExportViewModel::setKindIncluded(corvale::MediaKind kind, bool included) {
    // Changes a copy and passes the whole set on, so a single kind takes the same route as a new
    // selection. Adding a kind twice or removing an absent one leaves the set as it was.
    auto kinds = includedKinds_;
    if (included)
        kinds.insert(kind);
    else
        kinds.erase(kind);
    setIncludedKinds(kinds);
}

// MARK: - Computed

std::optional<QString> ExportViewModel::currentPassword() const {
    // The key bag takes the password as given, so a typed one is never trimmed.
    if (!backupPassword_.isEmpty())
        return backupPassword_;
    // Comes from the secret store or from the last successful scan of an encrypted backup, even
    // when the user chose not to have it remembered. `setBackup` clears it, so it never serves
    // another backup.
    return storedPassword;
}

// An inspection also holds the step back: it lasts until the secret store has answered, so a
// stored password is in place before the scan asks for one.
bool ExportViewModel::canContinueFromBackup() const {
    if (!backupInfo_ || isInspecting_ || isScanning_ || isUnlocking_)
        return false;
    return !backupInfo_->isEncrypted || currentPassword().has_value();
}

std::int64_t ExportViewModel::selectedCount() const {
    return scanResult_ ? scanResult_->count(includedKinds_) : 0;
}

std::int64_t ExportViewModel::selectedBytes() const {
    return scanResult_ ? scanResult_->bytes(includedKinds_) : 0;
}

// Has three answers: yes, no, and unknown while a figure is missing. Callers compare with `false`,
// which an unknown answer does not equal, so an unreadable volume does not block the export. The
// margin asks for 3 percent more than the selection: 1,000,000 selected bytes need about 1,030,000
// free ones.
std::optional<bool> ExportViewModel::hasEnoughSpace() const {
    if (!availableBytes_ || !scanResult_ || !destinationURL_)
        return std::nullopt;
    return CoreBridge::hasEnoughSpace(selectedBytes(), *availableBytes_, 1.03);
}

bool ExportViewModel::canExport() const {
    if (!backupInfo_ || !scanResult_ || !destinationURL_ || includedKinds_.empty() || isExporting_ ||
        isScanning_)
        return false;
    // While a reading runs, the destination may still be replaced and its figures may be out of
    // date.
    if (isReadingFreeSpace_)
        return false;
    // Files already present in an earlier export are not copied again, so a shortfall by the whole selected
    // size does not prove that an update will not fit.
    if (hasEnoughSpace() == false && !destinationHoldsExport)
        return false;
    // Asked again here because the export is handed the password anew and the typed one may have
    // changed since the scan.
    return !backupInfo_->isEncrypted || currentPassword().has_value();
}

std::optional<QString> ExportViewModel::startExportHint() const {
    if (step_ != WizardStep::options || canExport())
        return std::nullopt;
    if (!destinationURL_)
        return QCoreApplication::translate("Pellmoor", "Choose where to save first");
    if (includedKinds_.empty())
        return QCoreApplication::translate("Pellmoor", "Choose at least one type to export");
    if (hasEnoughSpace() == false)
        return QCoreApplication::translate("Pellmoor", "Not enough free space — choose another folder");
    if (isReadingFreeSpace_)
        return QCoreApplication::translate("Pellmoor", "Checking the free space of the destination…");
    return std::nullopt;
}

bool ExportViewModel::startExportHintOpensFolderPicker() const {
    return !destinationURL_ || hasEnoughSpace() == false;
}

std::optional<QString> ExportViewModel::remainingDescription() const {
    if (!progress_ || !exportStartedAt_ || progress_->isIndeterminate())
        return std::nullopt;
    const double elapsed = services.clock->monotonicSeconds() - exportStartedMonotonic;
    const auto seconds = CoreBridge::remaining(elapsed, progress_->completed, progress_->total);
    if (!seconds)
        return std::nullopt;
    return L10n::timeLeft(*seconds);
}

// A running inspection does not refuse a new choice: the later adoption takes a higher number and
// the earlier result is dropped.
bool ExportViewModel::canAdoptBackup() const { return !isUnlocking_ && !isScanning_ && !isExporting_; }

QString ExportViewModel::passwordAccount(const corvale::BackupInfo& info) {
    if (info.uniqueIdentifier && !info.uniqueIdentifier->empty())
        return QString::fromStdString(*info.uniqueIdentifier);
    return PathText::display(info.url);
}

void ExportViewModel::present(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const corvale::CorvaleError& e) {
        const auto texts = ErrorTexts::of(e);
        setErrorMessage(texts.description);
        setRecoverySuggestion(texts.suggestion);
    } catch (const std::exception& e) {
        setErrorMessage(QString::fromLocal8Bit(e.what()));
        setRecoverySuggestion(std::nullopt);
    } catch (...) {
        setErrorMessage(QCoreApplication::translate("Pellmoor", "An unknown error occurred."));
        setRecoverySuggestion(std::nullopt);
    }
}

// MARK: - Library and backup choice

void ExportViewModel::startUp(Done done) {
    // The listing has to end first: it may already adopt the remembered backup, and restoring
    // looks the bookmarked folder up in the listed backups.
    QPointer<ExportViewModel> self(this);
    refreshLibrary([self, done] {
        if (self)
            self->restoreRememberedLocations(done);
    });
}

void ExportViewModel::refreshLibrary(Done done) {
    if (isUnlocking_)
        return finish(done);
    const auto listing = ++listingNumber;
    ++runningListings;
    setIsRefreshingLibrary(true);
    const auto core = services.core;
    const auto root = services.paths->backupRoot();
    runOffMain<corvale::BackupLibrarySnapshot>(
        Pool::user,
        [core, root] {
            auto snapshot = core->diagnose(root);
            // The list marks the adopted folder by its path, and adopted paths are canonical.
            for (auto& backup : snapshot.backups)
                backup.info.url = canonicalFolder(backup.info.url);
            return snapshot;
        },
        [this, listing, done](std::optional<corvale::BackupLibrarySnapshot> snapshot,
                              const std::exception_ptr&) {
            listed(listing, snapshot ? std::move(*snapshot) : corvale::BackupLibrarySnapshot{}, done);
        });
}

void ExportViewModel::listed(std::uint64_t listing, corvale::BackupLibrarySnapshot snapshot, Done done) {
    if (listing != listingNumber)
        return finishListing(done);
    setLibrary(snapshot);
    if (library_.backups.empty())
        return sized(listing, done);
    const auto core = services.core;
    runOffMain<std::vector<corvale::DiscoveredBackup>>(
        Pool::background,
        [core, listedBackups = library_.backups] {
            auto backups = listedBackups;
            for (auto& backup : backups)
                backup.byteCount = core->folderByteCount(backup.info.url);
            return backups;
        },
        [this, listing, done](std::optional<std::vector<corvale::DiscoveredBackup>> backups,
                              const std::exception_ptr&) {
            if (listing == listingNumber && backups) {
                auto updated = library_;
                updated.backups = std::move(*backups);
                setLibrary(updated);
            }
            sized(listing, done);
        });
}

void ExportViewModel::sized(std::uint64_t listing, Done done) {
    // Start-up work never adopts over a choice the user made meanwhile.
    if (listing == listingNumber && !selectedBackupID_ && !backupURL_ && canAdoptBackup() &&
        preferences.lastBackupPath) {
        for (const auto& backup : library_.backups) {
            if (samePath(backup.info.url.string(), *preferences.lastBackupPath)) {
                QPointer<ExportViewModel> self(this);
                selectDiscovered(backup, [self, done] {
                    if (self)
                        self->finishListing(done);
                });
                return;
            }
        }
    }
    finishListing(done);
}

// Must be reached exactly once for each listing that raised `runningListings`; one call too few
// would leave the busy flag set for good.
void ExportViewModel::finishListing(Done done) {
    if (--runningListings == 0)
        setIsRefreshingLibrary(false);
    finish(done);
}

// Marks the row before the inspection starts. The listed info goes along as a fallback, so the
// backup keeps its identity on screen if the inspection fails.
void ExportViewModel::selectDiscovered(const corvale::DiscoveredBackup& backup, Done done) {
    if (!canAdoptBackup())
        return finish(done);
    setSelectedBackupID(backup.id());
    setBackup(backup.info.url, backup.info, done);
}

void ExportViewModel::chooseBackup(Done done) {
    if (!canAdoptBackup() || !services.pickers)
        return finish(done);
    FolderPickerRequest request{
        QCoreApplication::translate("Pellmoor", "Choose a backup folder"),
        QCoreApplication::translate(
            "Pellmoor", "Choose the device folder from a Finder backup, or a copy of that folder."),
        QCoreApplication::translate("Pellmoor", "Choose"), services.paths->backupRoot(), false};
    QPointer<ExportViewModel> self(this);
    services.pickers->chooseFolder(request, [self, done](std::optional<std::filesystem::path> folder) {
        if (!self)
            return;
        if (!folder)
            return finish(done);
        // `setBackup` tests again whether adoption is allowed, because a scan or export may have
        // begun while the picker was open.
        self->setBackup(*folder, std::nullopt, done);
    });
}

void ExportViewModel::setBackup(const std::filesystem::path& url,
                                const std::optional<corvale::BackupInfo>& knownInfo, Done done) {
    if (!canAdoptBackup())
        return finish(done);
    const auto folder = canonicalFolder(url);
    const auto adoption = ++adoptionNumber;

    setErrorMessage(std::nullopt);
    setRecoverySuggestion(std::nullopt);
    setScanResult(std::nullopt);
    setSummary(std::nullopt);
    setProgress(std::nullopt);
    setBackupPassword(QString());
    storedPassword.reset();
    setHasStoredPassword(false);
    setRememberBackupPassword(false);
    setPasswordNotSaved(false);
    // The new access starts before the old one ends, so a folder adopted again never loses it in between.
    backupAccess = std::make_unique<ScopedAccess>(services.bookmarks, folder);
    setBackupURL(folder);
    setIsInspecting(true);

    const auto core = services.core;
    runOffMain<corvale::BackupInfo>(
        Pool::user, [core, folder] { return core->inspect(folder); },
        [this, adoption, folder, knownInfo, done](std::optional<corvale::BackupInfo> info,
                                                  const std::exception_ptr& error) {
            inspected(adoption, folder, knownInfo, std::move(info), error, done);
        });
}

// Ends an inspection in one of three ways: it failed, it succeeded without a password to look up,
// or it goes on to ask the secret store. `isInspecting_` is cleared on each of them, but not by a
// stale result, since the flag then belongs to the newer adoption.
void ExportViewModel::inspected(std::uint64_t adoption, const std::filesystem::path& url,
                                const std::optional<corvale::BackupInfo>& knownInfo,
                                std::optional<corvale::BackupInfo> info, const std::exception_ptr& error,
                                Done done) {
    // A later adoption owns the state now; this older result describes a folder no longer chosen.
    if (adoption != adoptionNumber)
        return finish(done);
    if (!info) {
        // Falls back on what the library listing knew; a folder from the picker has no such info,
        // so its selection is cleared. The folder is not remembered, because that happens only
        // after a successful inspection.
        setBackupInfo(knownInfo);
        setSelectedBackupID(knownInfo ? std::optional<std::string>(knownInfo->url.string()) : std::nullopt);
        present(error);
        setIsInspecting(false);
        return finish(done);
    }
    setBackupInfo(info);
    setSelectedBackupID(info->url.string());
    rememberBackup(url);
    if (!info->isEncrypted || !services.passwords) {
        setIsInspecting(false);
        return finish(done);
    }
    QPointer<ExportViewModel> self(this);
    services.passwords->load(passwordAccount(*info), [self, adoption, done](std::optional<QString> password) {
        if (!self)
            return;
        // Tested once more, since another backup may have been chosen while the store was
        // answering; its state must not receive this password.
        if (adoption != self->adoptionNumber)
            return finish(done);
        // An empty entry counts as none, otherwise an encrypted backup would seem ready to scan
        // without a usable password.
        if (password && !password->isEmpty()) {
            self->storedPassword = password;
            self->setHasStoredPassword(true);
            self->setRememberBackupPassword(true);
        }
        self->setIsInspecting(false);
        finish(done);
    });
}

// MARK: - Remembered locations

void ExportViewModel::rememberBackup(const std::filesystem::path& url) {
    // Path and bookmark are replaced together, the bookmark even by nothing. An old bookmark left
    // in place would win over the new path at the next start.
    preferences.lastBackupPath = url.string();
    preferences.lastBackupBookmark =
        services.bookmarks ? services.bookmarks->makeBookmark(url) : std::nullopt;
    savePreferences();
}

void ExportViewModel::rememberDestination(const std::filesystem::path& url) {
    preferences.lastDestinationPath = url.string();
    preferences.lastDestinationBookmark =
        services.bookmarks ? services.bookmarks->makeBookmark(url) : std::nullopt;
    savePreferences();
}

void ExportViewModel::savePreferences() {
    try {
        CoreBridge::savePreferences(preferences, preferencesURL);
    } catch (...) {
        // The in-memory record stays the truth; the next adoption writes it whole again.
    }
}

void ExportViewModel::restoreRememberedLocations(Done done) {
    QPointer<ExportViewModel> self(this);
    const Done then = [self, done] {
        if (self)
            self->applyRememberedOrDefaultDestination(false, done);
    };
    // Start-up work adopts only while nothing is adopted, so it never replaces the user's choice.
    if (backupURL_ || !canAdoptBackup())
        return then();
    std::optional<std::filesystem::path> remembered;
    bool listed = false;
    if (preferences.lastBackupBookmark && services.bookmarks) {
        remembered = services.bookmarks->resolveBookmark(*preferences.lastBackupBookmark);
        if (remembered) {
            // Access first, before anything looks at the folder; a resolved bookmark rules out the path.
            backupAccess = std::make_unique<ScopedAccess>(services.bookmarks, *remembered);
            for (const auto& backup : library_.backups)
                listed = listed || samePath(backup.info.url.string(), remembered->string());
        }
    }
    if (!remembered && preferences.lastBackupPath)
        remembered = std::filesystem::path(*preferences.lastBackupPath);
    if (!remembered)
        return then();
    if (listed)
        return setBackup(*remembered, std::nullopt, then);
    // The folder may sit on a disk that no longer answers, so its existence is checked off the GUI thread.
    runOffMain<bool>(
        Pool::probe, [folder = *remembered] { return itemExists(folder); },
        [this, folder = *remembered, then](std::optional<bool> exists, const std::exception_ptr&) {
            if (exists.value_or(false) && !backupURL_ && canAdoptBackup())
                return setBackup(folder, std::nullopt, then);
            then();
        });
}

namespace {

/// What settling the destination decided, off the GUI thread.
struct DestinationChoice {
    // Three outcomes: `keep` leaves the present destination, `folder` names a new one, and neither
    // means nothing usable was found. `remember` matters only together with `folder`.
    bool keep = false;
    std::optional<std::filesystem::path> folder;
    bool remember = true;
};

} // namespace

void ExportViewModel::applyRememberedOrDefaultDestination(bool readKept, Done done) {
    const auto current = destinationURL_;
    std::optional<std::filesystem::path> bookmarked;
    if (preferences.lastDestinationBookmark && services.bookmarks)
        bookmarked = services.bookmarks->resolveBookmark(*preferences.lastDestinationBookmark);
    const auto lastPath = preferences.lastDestinationPath;
    const auto home = services.paths->home();
    // Settling counts as a pending reading: "Start Export" waits, and a newer choice of the user wins.
    const auto number = ++freeSpaceNumber;
    setIsReadingFreeSpace(true);
    runOffMain<DestinationChoice>(
        Pool::probe,
        [current, bookmarked, lastPath, home] {
            // Existence checks may stall on an unreachable mount, so none of them runs on the GUI thread.
            if (current && itemExists(*current))
                return DestinationChoice{true, std::nullopt, false};
            if (bookmarked && itemExists(*bookmarked))
                return DestinationChoice{false, canonicalFolder(*bookmarked), true};
            const auto resolved = CoreBridge::resolvedDefaultDestination(lastPath, home);
            if (!resolved)
                return DestinationChoice{};
            const auto folder = canonicalFolder(*resolved);
            // A fallback (the remembered folder is missing, say on an unplugged disk) serves this session
            // only, so the remembered choice comes back with the disk.
            const bool remember = !lastPath || canonicalFolder(*lastPath) == folder;
            return DestinationChoice{false, folder, remember};
        },
        [this, number, readKept, done](std::optional<DestinationChoice> choice, const std::exception_ptr&) {
            if (number != freeSpaceNumber)
                return finish(done);
            if (choice && choice->folder)
                return adoptDestination(*choice->folder, choice->remember, done);
            // A kept destination is read again after a scan, or when it has no reading of its own yet.
            if (choice && choice->keep &&
                (readKept || !availableBytes_ || freeSpaceFolder != destinationURL_))
                return refreshFreeSpace(done);
            setIsReadingFreeSpace(false);
            finish(done);
        });
}

void ExportViewModel::chooseDestination(Done done) {
    if (!services.pickers)
        return finish(done);
    FolderPickerRequest request{
        QCoreApplication::translate("Pellmoor", "Choose where to save"),
        QCoreApplication::translate(
            "Pellmoor",
            "Chats and media will be saved here. Files that are already there with the same size are "
            "skipped."),
        QCoreApplication::translate("Pellmoor", "Choose"),
        destinationURL_ ? *destinationURL_ : services.paths->home() / "Desktop", true};
    QPointer<ExportViewModel> self(this);
    services.pickers->chooseFolder(request, [self, done](std::optional<std::filesystem::path> folder) {
        if (!self)
            return;
        if (!folder)
            return finish(done);
        self->setDestination(*folder, done);
    });
}

void ExportViewModel::setDestination(const std::filesystem::path& url, Done done) {
    adoptDestination(canonicalFolder(url), true, done);
}

// Expects a canonical folder, which its callers provide. Access starts before anything reads the
// folder. The summary is dropped because it describes an export to the earlier destination, and
// `remember` is false for a folder that only stands in for this session.
void ExportViewModel::adoptDestination(const std::filesystem::path& url, bool remember, Done done) {
    destinationAccess = std::make_unique<ScopedAccess>(services.bookmarks, url);
    setDestinationURL(url);
    setSummary(std::nullopt);
    if (remember)
        rememberDestination(url);
    refreshFreeSpace(done);
}

namespace {

// What a worker learned about a destination; `bytes` is empty when the free space could not be
// read.
struct FreeSpaceReading {
    std::optional<std::int64_t> bytes;
    bool holdsExport = false;
};

} // namespace

void ExportViewModel::refreshFreeSpace(Done done) {
    const auto number = ++freeSpaceNumber;
    if (!destinationURL_) {
        setAvailableBytes(std::nullopt);
        freeSpaceFolder.reset();
        destinationHoldsExport = false;
        setIsReadingFreeSpace(false);
        return finish(done);
    }
    const auto folder = *destinationURL_;
    if (freeSpaceFolder != folder) {
        // A reading of another folder says nothing about this one.
        setAvailableBytes(std::nullopt);
        destinationHoldsExport = false;
    }
    setIsReadingFreeSpace(true);
    const auto core = services.core;
    runOffMain<FreeSpaceReading>(
        Pool::probe,
        [core, folder] {
            FreeSpaceReading reading;
            try {
                reading.bytes = core->freeSpace(folder);
            } catch (...) {
            }
            std::error_code error;
            reading.holdsExport = std::filesystem::is_directory(folder / "messages", error);
            return reading;
        },
        [this, number, folder, done](std::optional<FreeSpaceReading> reading, const std::exception_ptr&) {
            if (number == freeSpaceNumber) {
                freeSpaceFolder = folder;
                destinationHoldsExport = reading && reading->holdsExport;
                setAvailableBytes(reading && reading->bytes ? std::optional<qint64>(*reading->bytes)
                                                            : std::nullopt);
                setIsReadingFreeSpace(false);
                Q_EMIT changed();
            }
            finish(done);
        });
}

// MARK: - Scan and unlock

void ExportViewModel::continueToOptions(Done done) {
    if (!canContinueFromBackup() || !backupURL_)
        return finish(done);
    setErrorMessage(std::nullopt);
    setRecoverySuggestion(std::nullopt);
    setFocusBackupPassword(false);
    setPasswordNotSaved(false);
    const bool encrypted = backupInfo_ && backupInfo_->isEncrypted;
    const auto token = std::make_shared<CancellationToken>();
    cancellation = token;
    runningScan = token;
    setIsScanning(true);
    setIsUnlocking(encrypted);
    setIsCancellingUnlock(false);
    // What a successful scan saves in the secret store is what the scan used, captured now.
    const auto password = currentPassword();
    const auto account = backupInfo_ ? std::optional<QString>(passwordAccount(*backupInfo_)) : std::nullopt;

    const auto core = services.core;
    const auto folder = *backupURL_;
    const auto corePassword = password ? std::optional<std::string>(password->toStdString()) : std::nullopt;
    runOffMain<corvale::ScanResult>(
        Pool::user,
        [core, folder, corePassword, token] {
            return core->scan(folder, corePassword, [token] { return token->isCancelled(); });
        },
        [this, token, encrypted, password, account, done](std::optional<corvale::ScanResult> result,
                                                          const std::exception_ptr& error) {
            scanFinished(token, encrypted, password, account, std::move(result), error, done);
        });
}

void ExportViewModel::scanFinished(const std::shared_ptr<CancellationToken>& token, bool encrypted,
                                   const std::optional<QString>& password,
                                   const std::optional<QString>& account,
                                   std::optional<corvale::ScanResult> result, const std::exception_ptr& error,
                                   Done done) {
    // A scan abandoned by its Cancel has already given the backup step back.
    if (runningScan != token)
        return finish(done);
    if (!result) {
        setScanResult(std::nullopt);
        if (!isCancelledError(error)) {
            present(error);
            if (encrypted)
                setFocusBackupPassword(true);
        }
        endScan(token);
        return finish(done);
    }
    if (token->isCancelled()) {
        endScan(token);
        return finish(done);
    }
    setScanResult(result);
    if (encrypted && account && services.passwords) {
        QPointer<ExportViewModel> self(this);
        const auto adoption = adoptionNumber;
        if (rememberBackupPassword_) {
            if (password) {
                storedPassword = password;
                // Claim a stored password only once the store has taken it; a refusal (no keyring, or the
                // user cancelled the keyring's own prompt) turns the switch off and the card says so.
                services.passwords->save(*password, *account, [self, adoption](bool saved) {
                    if (!self || adoption != self->adoptionNumber)
                        return;
                    self->setHasStoredPassword(saved);
                    if (!saved)
                        self->setRememberBackupPassword(false);
                    self->setPasswordNotSaved(!saved);
                });
            }
        } else {
            storedPassword = password;
            services.passwords->delete_(*account, [self, adoption](bool deleted) {
                if (self && adoption == self->adoptionNumber && deleted)
                    self->setHasStoredPassword(false);
            });
        }
        Q_EMIT changed();
    }
    // The sheet goes at once; a slow destination is settled on the options step.
    endScan(token);
    setStep(WizardStep::options);
    applyRememberedOrDefaultDestination(true, done);
}

void ExportViewModel::endScan(const std::shared_ptr<CancellationToken>& token) {
    // An older scan must not clear the flags of the one now running.
    if (runningScan == token) {
        runningScan.reset();
        setIsScanning(false);
        setIsUnlocking(false);
        setIsCancellingUnlock(false);
    }
    if (!isExporting_ && cancellation == token)
        cancellation.reset();
}

void ExportViewModel::cancelUnlock() {
    if (!isScanning_ || !runningScan)
        return;
    // During an unlock this stays set until the worker has stopped and `scanFinished` ends the
    // scan.
    setIsCancellingUnlock(true);
    runningScan->cancel();
    // Only an unlock polls the token often; reading an unencrypted backup may not stop on a hung disk, so
    // its Cancel gives the backup step back at once and the late result is dropped.
    if (!isUnlocking_)
        endScan(runningScan);
}

// MARK: - Export

void ExportViewModel::startExport(Done done) {
    if (!backupURL_ || !destinationURL_)
        return finish(done);
    setErrorMessage(std::nullopt);
    setRecoverySuggestion(std::nullopt);
    if (!canExport())
        return finish(done);
    setSummary(std::nullopt);
    const auto token = std::make_shared<CancellationToken>();
    cancellation = token;
    runningExport = token;
    setIsExporting(true);
    setStep(WizardStep::exporting);
    setExportStartedAt(services.clock->now());
    exportStartedMonotonic = services.clock->monotonicSeconds();
    setProgress(corvale::ExportProgress{corvale::ExportProgress::Phase::preparing, "", 0, 1});

    const corvale::ExportOptions options{includedKinds_, exportTranscripts_};
    const auto style = L10n::transcriptStyle().toTranscriptStyle();
    const auto password = currentPassword();
    const auto corePassword = password ? std::optional<std::string>(password->toStdString()) : std::nullopt;
    const auto core = services.core;
    const auto backup = *backupURL_;
    const auto destination = *destinationURL_;
    QPointer<ExportViewModel> self(this);
    runOffMain<corvale::ExportSummary>(
        Pool::user,
        [core, backup, destination, options, style, corePassword, token, self] {
            const auto handOver = [self, token](const corvale::ExportProgress& report) {
                // Runs on the export's worker: only posts the copied report, in order, to the GUI thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, token, report] {
                        if (self)
                            self->progressArrived(token, report);
                    },
                    Qt::QueuedConnection);
            };
            return core->export_(backup, destination, options, style, corePassword, handOver,
                                 [token] { return token->isCancelled(); });
        },
        [this, token, done](std::optional<corvale::ExportSummary> summary, const std::exception_ptr& error) {
            exportFinished(token, std::move(summary), error, done);
        });
}

void ExportViewModel::progressArrived(const std::shared_ptr<CancellationToken>& token,
                                      const corvale::ExportProgress& report) {
    // Drops reports of an export that is no longer the running one. Those of the current export
    // arrive before its result, since the same worker thread posts both to the same receiver.
    if (runningExport == token)
        setProgress(report);
}

void ExportViewModel::exportFinished(const std::shared_ptr<CancellationToken>& token,
                                     std::optional<corvale::ExportSummary> result,
                                     const std::exception_ptr& error, Done done) {
    if (runningExport == token)
        runningExport.reset();
    // A finished export counts as done even if a cancel was asked for too late; unlike a late scan
    // result, its summary is kept.
    if (result) {
        setSummary(result);
        setStep(WizardStep::done);
    } else if (isCancelledError(error)) {
        // A cancelled export returns to the options with a plain message; the recovery suggestion
        // was already cleared at the start.
        setErrorMessage(QCoreApplication::translate("Pellmoor", "The export was cancelled."));
        setStep(WizardStep::options);
    } else {
        present(error);
        setStep(WizardStep::options);
    }
    setIsExporting(false);
    // Compared first, so that only this export's own token is released.
    if (cancellation == token)
        cancellation.reset();
    finish(done);
}

// Only asks. The wizard leaves the exporting step when the worker has stopped and `exportFinished`
// runs.
void ExportViewModel::cancelExport() {
    if (cancellation)
        cancellation->cancel();
}

// MARK: - Done and footer actions

void ExportViewModel::goBackToBackup() {
    // Refused during an export, whose end sets the step itself.
    if (!isExporting_ && step_ != WizardStep::backup)
        setStep(WizardStep::backup);
}

// Clears what the last export showed but keeps the backup, its scan result and the destination, so
// the next export can start from them.
void ExportViewModel::exportAnother() {
    setSummary(std::nullopt);
    setProgress(std::nullopt);
    setErrorMessage(std::nullopt);
    setRecoverySuggestion(std::nullopt);
    setStep(WizardStep::backup);
}

void ExportViewModel::openArchive() {
    if (!summary_ || !summary_->archiveIndexURL || !services.workspace)
        return;
    const auto file = *summary_->archiveIndexURL;
    QPointer<ExportViewModel> self(this);
    services.workspace->openFile(file, [self, file](bool opened) {
        if (!self || opened)
            return;
        self->setErrorMessage(
            QCoreApplication::translate("Pellmoor", "No program could open the Chat Archive “%1”.")
                .arg(PathText::display(file)));
        self->setRecoverySuggestion(QCoreApplication::translate(
            "Pellmoor", "Open that file in a web browser, or install a web browser and try again."));
    });
}

void ExportViewModel::revealDestination() {
    if (!destinationURL_ || !services.workspace)
        return;
    const auto folder = *destinationURL_;
    QPointer<ExportViewModel> self(this);
    services.workspace->revealInFileManager(folder, [self, folder](bool shown) {
        if (!self || shown)
            return;
        self->setErrorMessage(
            QCoreApplication::translate("Pellmoor", "No program could show the folder “%1”.")
                .arg(PathText::display(folder)));
        self->setRecoverySuggestion(
            QCoreApplication::translate("Pellmoor", "Open that folder in a file manager of your choice."));
    });
}

void ExportViewModel::openFullDiskAccessSettings() {
    FinderSupport::openFullDiskAccessSettings(services.workspace);
}

} // namespace pellmoor
