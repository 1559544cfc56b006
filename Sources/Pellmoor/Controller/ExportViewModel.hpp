#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "Backup/BackupLibrarySnapshot.hpp"
#include "Controller/AppPaths.hpp"
#include "Controller/BookmarkService.hpp"
#include "Controller/CancellationToken.hpp"
#include "Controller/Clock.hpp"
#include "Controller/CoreOperations.hpp"
#include "Controller/FolderPicker.hpp"
#include "Controller/PasswordStore.hpp"
#include "Controller/RememberedLocations.hpp"
#include "Controller/ScopedAccess.hpp"
#include "Controller/WizardStep.hpp"
#include "Controller/Workspace.hpp"
#include "Model/BackupInfo.hpp"
#include "Model/DiscoveredBackup.hpp"
#include "Model/ExportProgress.hpp"
#include "Model/ExportSummary.hpp"
#include "Model/MediaKind.hpp"
#include "Model/ScanResult.hpp"
#include "Support/Date.hpp"

namespace pellmoor {

/// The wizard's one state holder and controller. Lives on the GUI thread; every long operation runs on a
/// worker and its result comes back to the GUI thread only while the view model still exists. Each observed
/// field is a property whose change signal fires only when the value really changes; `changed()` fires
/// after any of them, so a view can recompute the computed gates and texts, which are never stored.
///
/// Asynchronous actions return at once and call their optional `done` on the GUI thread when they have
/// ended (also when they were refused or superseded); `done` is never called after the view model is gone.
class ExportViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(pellmoor::WizardStep step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(corvale::BackupLibrarySnapshot library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isRefreshingLibrary READ isRefreshingLibrary WRITE setIsRefreshingLibrary NOTIFY
                   isRefreshingLibraryChanged)
    Q_PROPERTY(std::optional<std::string> selectedBackupID READ selectedBackupID WRITE setSelectedBackupID
                   NOTIFY selectedBackupIDChanged)
    Q_PROPERTY(std::optional<std::filesystem::path> backupURL READ backupURL WRITE setBackupURL NOTIFY
                   backupURLChanged)
    Q_PROPERTY(std::optional<corvale::BackupInfo> backupInfo READ backupInfo WRITE setBackupInfo NOTIFY
                   backupInfoChanged)
    Q_PROPERTY(std::optional<corvale::ScanResult> scanResult READ scanResult WRITE setScanResult NOTIFY
                   scanResultChanged)
    Q_PROPERTY(std::optional<std::filesystem::path> destinationURL READ destinationURL WRITE setDestinationURL
                   NOTIFY destinationURLChanged)
    Q_PROPERTY(std::set<corvale::MediaKind> includedKinds READ includedKinds WRITE setIncludedKinds NOTIFY
                   includedKindsChanged)
    Q_PROPERTY(bool exportTranscripts READ exportTranscripts WRITE setExportTranscripts NOTIFY
                   exportTranscriptsChanged)
    Q_PROPERTY(bool isInspecting READ isInspecting WRITE setIsInspecting NOTIFY isInspectingChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isExporting READ isExporting WRITE setIsExporting NOTIFY isExportingChanged)
    Q_PROPERTY(std::optional<corvale::ExportProgress> progress READ progress WRITE setProgress NOTIFY
                   progressChanged)
    Q_PROPERTY(
        std::optional<corvale::ExportSummary> summary READ summary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)
    Q_PROPERTY(std::optional<QString> recoverySuggestion READ recoverySuggestion WRITE setRecoverySuggestion
                   NOTIFY recoverySuggestionChanged)
    Q_PROPERTY(std::optional<qint64> availableBytes READ availableBytes WRITE setAvailableBytes NOTIFY
                   availableBytesChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(std::optional<corvale::Date> exportStartedAt READ exportStartedAt WRITE setExportStartedAt
                   NOTIFY exportStartedAtChanged)
    Q_PROPERTY(
        QString backupPassword READ backupPassword WRITE setBackupPassword NOTIFY backupPasswordChanged)
    Q_PROPERTY(bool rememberBackupPassword READ rememberBackupPassword WRITE setRememberBackupPassword NOTIFY
                   rememberBackupPasswordChanged)
    Q_PROPERTY(bool hasStoredPassword READ hasStoredPassword WRITE setHasStoredPassword NOTIFY
                   hasStoredPasswordChanged)
    Q_PROPERTY(
        bool passwordNotSaved READ passwordNotSaved WRITE setPasswordNotSaved NOTIFY passwordNotSavedChanged)
    Q_PROPERTY(bool isUnlocking READ isUnlocking WRITE setIsUnlocking NOTIFY isUnlockingChanged)
    Q_PROPERTY(bool isCancellingUnlock READ isCancellingUnlock WRITE setIsCancellingUnlock NOTIFY
                   isCancellingUnlockChanged)
    Q_PROPERTY(bool focusBackupPassword READ focusBackupPassword WRITE setFocusBackupPassword NOTIFY
                   focusBackupPasswordChanged)
    Q_PROPERTY(bool isReadingFreeSpace READ isReadingFreeSpace NOTIFY isReadingFreeSpaceChanged)

public:
    using Done = std::function<void()>;
    /// Where work off the GUI thread runs: the shared pool (listing, inspection, scan, export), the low
    /// priority one of the folder sizes, or the file-system probes' own (free space, existence checks).
    enum class Pool { user, background, probe };

    /// The seams to the core, the system and the widgets. `pickers` comes from the widgets; the others have
    /// real implementations in `systemServices()`.
    struct Services {
        std::shared_ptr<CoreOperations> core;
        std::shared_ptr<PasswordStore> passwords;
        std::shared_ptr<FolderPicker> pickers;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<BookmarkService> bookmarks;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<AppPaths> paths;
    };
    /// The real services of this system, with the given folder pickers.
    static Services systemServices(std::shared_ptr<FolderPicker> pickers);

    /// Every field takes its initial value; the remembered locations are read from `preferencesURL`, or from
    /// "Lorewick/preferences.json" in the application-support folder when it is not given. Nothing is
    /// written.
    explicit ExportViewModel(Services services, std::optional<std::filesystem::path> preferencesURL = {},
                             QObject* parent = nullptr);
    ~ExportViewModel() override;

    // Observed fields.
    WizardStep step() const { return step_; }
    void setStep(WizardStep value);
    const corvale::BackupLibrarySnapshot& library() const { return library_; }
    void setLibrary(const corvale::BackupLibrarySnapshot& value);
    bool isRefreshingLibrary() const { return isRefreshingLibrary_; }
    void setIsRefreshingLibrary(bool value);
    /// The folder path of the selected backup; the backup list marks the row whose `DiscoveredBackup::id()`
    /// equals it.
    const std::optional<std::string>& selectedBackupID() const { return selectedBackupID_; }
    void setSelectedBackupID(const std::optional<std::string>& value);
    const std::optional<std::filesystem::path>& backupURL() const { return backupURL_; }
    void setBackupURL(const std::optional<std::filesystem::path>& value);
    const std::optional<corvale::BackupInfo>& backupInfo() const { return backupInfo_; }
    void setBackupInfo(const std::optional<corvale::BackupInfo>& value);
    const std::optional<corvale::ScanResult>& scanResult() const { return scanResult_; }
    void setScanResult(const std::optional<corvale::ScanResult>& value);
    const std::optional<std::filesystem::path>& destinationURL() const { return destinationURL_; }
    void setDestinationURL(const std::optional<std::filesystem::path>& value);
    const std::set<corvale::MediaKind>& includedKinds() const { return includedKinds_; }
    void setIncludedKinds(const std::set<corvale::MediaKind>& value);
    /// Adds or removes one kind of `includedKinds`.
    void setKindIncluded(corvale::MediaKind kind, bool included);
    bool exportTranscripts() const { return exportTranscripts_; }
    void setExportTranscripts(bool value);
    bool isInspecting() const { return isInspecting_; }
    void setIsInspecting(bool value);
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool value);
    bool isExporting() const { return isExporting_; }
    void setIsExporting(bool value);
    const std::optional<corvale::ExportProgress>& progress() const { return progress_; }
    void setProgress(const std::optional<corvale::ExportProgress>& value);
    const std::optional<corvale::ExportSummary>& summary() const { return summary_; }
    void setSummary(const std::optional<corvale::ExportSummary>& value);
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::optional<QString>& value);
    const std::optional<QString>& recoverySuggestion() const { return recoverySuggestion_; }
    void setRecoverySuggestion(const std::optional<QString>& value);
    std::optional<qint64> availableBytes() const { return availableBytes_; }
    void setAvailableBytes(std::optional<qint64> value);
    bool dropTargeted() const { return dropTargeted_; }
    void setDropTargeted(bool value);
    const std::optional<corvale::Date>& exportStartedAt() const { return exportStartedAt_; }
    void setExportStartedAt(const std::optional<corvale::Date>& value);
    const QString& backupPassword() const { return backupPassword_; }
    void setBackupPassword(const QString& value);
    bool rememberBackupPassword() const { return rememberBackupPassword_; }
    void setRememberBackupPassword(bool value);
    bool hasStoredPassword() const { return hasStoredPassword_; }
    void setHasStoredPassword(bool value);
    /// The secret store refused the password that "Remember this password" was to keep (the switch has been
    /// turned off); the password card says so. Cleared by the next scan or adoption.
    bool passwordNotSaved() const { return passwordNotSaved_; }
    void setPasswordNotSaved(bool value);
    bool isUnlocking() const { return isUnlocking_; }
    void setIsUnlocking(bool value);
    bool isCancellingUnlock() const { return isCancellingUnlock_; }
    void setIsCancellingUnlock(bool value);
    /// One-shot request to move the focus into the password field; the password card resets it.
    bool focusBackupPassword() const { return focusBackupPassword_; }
    void setFocusBackupPassword(bool value);
    /// The destination is being settled or its free space read ("Start Export" waits for it).
    bool isReadingFreeSpace() const { return isReadingFreeSpace_; }

    // Computed on every read.
    /// The typed password exactly as typed when it is not empty, else the remembered one (may be nothing).
    std::optional<QString> currentPassword() const;
    /// Whether "Continue" on the backup step is enabled.
    bool canContinueFromBackup() const;
    /// Whether "Start Export" is enabled.
    bool canExport() const;
    /// Why "Start Export" is disabled, when the options step can say so.
    std::optional<QString> startExportHint() const;
    /// Whether the hint is a button that opens the destination picker.
    bool startExportHintOpensFolderPicker() const;
    /// Files and bytes of the scan's selected kinds (0 without a scan).
    std::int64_t selectedCount() const;
    std::int64_t selectedBytes() const;
    /// The free-space verdict, absent without a reading, a scan or a destination.
    std::optional<bool> hasEnoughSpace() const;
    /// The time left of the running export, in words, when there is an estimate.
    std::optional<QString> remainingDescription() const;
    /// Whether a new backup may be adopted now (from the list, the picker or a drop).
    bool canAdoptBackup() const;
    /// The secret-store account of a backup: its unique identifier when present and not empty, else its
    /// folder path.
    static QString passwordAccount(const corvale::BackupInfo& info);

    // Actions.
    /// The window's start-up: the listing, then the remembered backup and destination.
    void startUp(Done done = {});
    /// Lists the backups, then measures their sizes; with nothing adopted yet, re-selects the remembered one.
    void refreshLibrary(Done done = {});
    /// Adopts a listed backup.
    void selectDiscovered(const corvale::DiscoveredBackup& backup, Done done = {});
    /// Asks for a backup folder with the picker and adopts it.
    void chooseBackup(Done done = {});
    /// Adopts a backup folder (from the list, the picker, a drop or the restore); refused while a backup is
    /// unlocked, scanned or exported.
    void setBackup(const std::filesystem::path& url, const std::optional<corvale::BackupInfo>& knownInfo,
                   Done done = {});
    /// Reopens the remembered backup (only while none is adopted), then settles the destination.
    void restoreRememberedLocations(Done done = {});
    /// Asks for a destination folder with the picker and adopts it.
    void chooseDestination(Done done = {});
    /// Adopts a destination folder, remembers it and reads its free space.
    void setDestination(const std::filesystem::path& url, Done done = {});
    /// "Continue": scans (and unlocks) the adopted backup and moves to the options step.
    void continueToOptions(Done done = {});
    /// The unlock sheet's Cancel ("Stopping…" until the unlock ends), and the Cancel beside "Reading this
    /// backup…", which gives the backup step back at once (a late result is dropped).
    void cancelUnlock();
    /// "Start Export".
    void startExport(Done done = {});
    /// The exporting step's Cancel.
    void cancelExport();
    /// "Back" to the backup step (not while exporting).
    void goBackToBackup();
    /// "Export another backup": back to the backup step without the last export's outcome.
    void exportAnother();
    /// Opens the Chat Archive of the last export in the default browser; when no program can open it, the
    /// error texts name the file.
    void openArchive();
    /// Shows the destination in the file manager; when no program can show it, the error texts name the
    /// folder.
    void revealDestination();
    /// The Full Disk Access card's "Open System Settings".
    void openFullDiskAccessSettings();

signals:
    void stepChanged();
    void libraryChanged();
    void isRefreshingLibraryChanged();
    void selectedBackupIDChanged();
    void backupURLChanged();
    void backupInfoChanged();
    void scanResultChanged();
    void destinationURLChanged();
    void includedKindsChanged();
    void exportTranscriptsChanged();
    void isInspectingChanged();
    void isScanningChanged();
    void isExportingChanged();
    void progressChanged();
    void summaryChanged();
    void errorMessageChanged();
    void recoverySuggestionChanged();
    void availableBytesChanged();
    void dropTargetedChanged();
    void exportStartedAtChanged();
    void backupPasswordChanged();
    void rememberBackupPasswordChanged();
    void hasStoredPasswordChanged();
    void passwordNotSavedChanged();
    void isUnlockingChanged();
    void isCancellingUnlockChanged();
    void focusBackupPasswordChanged();
    void isReadingFreeSpaceChanged();
    /// After any observed field changed.
    void changed();

private:
    template <typename T, typename Signal> void assign(T& field, const T& value, Signal signal);
    void setIsReadingFreeSpace(bool value);
    /// Turns an error into `errorMessage` and `recoverySuggestion`.
    void present(const std::exception_ptr& error);
    void listed(std::uint64_t listing, corvale::BackupLibrarySnapshot snapshot, Done done);
    /// After the size pass: with nothing adopted yet, re-selects the remembered backup.
    void sized(std::uint64_t listing, Done done);
    void finishListing(Done done);
    void inspected(std::uint64_t adoption, const std::filesystem::path& url,
                   const std::optional<corvale::BackupInfo>& knownInfo,
                   std::optional<corvale::BackupInfo> info, const std::exception_ptr& error, Done done);
    void rememberBackup(const std::filesystem::path& url);
    void rememberDestination(const std::filesystem::path& url);
    void savePreferences();
    /// Keeps an existing destination, else adopts the remembered or the default one; reads the free space
    /// afterwards when `readKept` and the destination was kept. The file checks run off the GUI thread.
    void applyRememberedOrDefaultDestination(bool readKept, Done done);
    void adoptDestination(const std::filesystem::path& url, bool remember, Done done);
    void refreshFreeSpace(Done done);
    void scanFinished(const std::shared_ptr<CancellationToken>& token, bool encrypted,
                      const std::optional<QString>& password, const std::optional<QString>& account,
                      std::optional<corvale::ScanResult> result, const std::exception_ptr& error, Done done);
    void endScan(const std::shared_ptr<CancellationToken>& token);
    void progressArrived(const std::shared_ptr<CancellationToken>& token,
                         const corvale::ExportProgress& report);
    void exportFinished(const std::shared_ptr<CancellationToken>& token,
                        std::optional<corvale::ExportSummary> result, const std::exception_ptr& error,
                        Done done);
    /// Runs `work` on the pool and hands its value (or its error) to `then` on the GUI thread, only while
    /// this view model exists.
    template <typename T, typename Work, typename Then> void runOffMain(Pool pool, Work work, Then then);

    Services services;

    WizardStep step_ = WizardStep::backup;
    corvale::BackupLibrarySnapshot library_;
    bool isRefreshingLibrary_ = false;
    std::optional<std::string> selectedBackupID_;
    std::optional<std::filesystem::path> backupURL_;
    std::optional<corvale::BackupInfo> backupInfo_;
    std::optional<corvale::ScanResult> scanResult_;
    std::optional<std::filesystem::path> destinationURL_;
    std::set<corvale::MediaKind> includedKinds_;
    bool exportTranscripts_ = true;
    bool isInspecting_ = false;
    bool isScanning_ = false;
    bool isExporting_ = false;
    std::optional<corvale::ExportProgress> progress_;
    std::optional<corvale::ExportSummary> summary_;
    std::optional<QString> errorMessage_;
    std::optional<QString> recoverySuggestion_;
    std::optional<qint64> availableBytes_;
    bool dropTargeted_ = false;
    std::optional<corvale::Date> exportStartedAt_;
    QString backupPassword_;
    bool rememberBackupPassword_ = false;
    bool hasStoredPassword_ = false;
    bool passwordNotSaved_ = false;
    bool isUnlocking_ = false;
    bool isCancellingUnlock_ = false;
    bool focusBackupPassword_ = false;
    bool isReadingFreeSpace_ = false;

    std::optional<QString> storedPassword;
    std::unique_ptr<ScopedAccess> backupAccess;
    std::unique_ptr<ScopedAccess> destinationAccess;
    std::shared_ptr<CancellationToken> cancellation;
    std::shared_ptr<CancellationToken> runningScan;
    std::shared_ptr<CancellationToken> runningExport;
    RememberedLocations preferences;
    std::filesystem::path preferencesURL;

    // Each adoption, listing and free-space reading gets a number; a result whose number is no longer the
    // newest is dropped, so the state always describes the folder chosen last.
    std::uint64_t adoptionNumber = 0;
    std::uint64_t listingNumber = 0;
    int runningListings = 0;
    std::uint64_t freeSpaceNumber = 0;
    /// The destination that `availableBytes` was read for, and whether it already holds an export.
    std::optional<std::filesystem::path> freeSpaceFolder;
    bool destinationHoldsExport = false;
    double exportStartedMonotonic = 0;
};

template <typename T, typename Signal> void ExportViewModel::assign(T& field, const T& value, Signal signal) {
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

} // namespace pellmoor
