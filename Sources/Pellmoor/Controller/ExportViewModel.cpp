#include "Controller/ExportViewModel.hpp"

#include <QCoreApplication>

#include "Controller/BackupPasswordStore.hpp"
#include "Controller/CoreBridge.hpp"
#include "Controller/DesktopWorkspace.hpp"

namespace pellmoor {

ExportViewModel::Services ExportViewModel::systemServices(std::shared_ptr<FolderPicker> pickers) {
    return Services{CoreBridge::realOperations(),
                    std::make_shared<BackupPasswordStore>(),
                    std::move(pickers),
                    std::make_shared<DesktopWorkspace>(),
                    std::make_shared<NoBookmarkService>(),
                    std::make_shared<SystemClock>(),
                    std::make_shared<SystemPaths>()};
}

ExportViewModel::ExportViewModel(Services services, std::optional<std::filesystem::path> preferencesURL,
                                 QObject* parent)
    : QObject(parent), services(std::move(services)),
      includedKinds_(corvale::MediaKinds::allCases.begin(), corvale::MediaKinds::allCases.end()) {
    this->preferencesURL = preferencesURL
                               ? *preferencesURL
                               : CoreBridge::preferencesFile(this->services.paths->applicationSupport());
    preferences = CoreBridge::loadPreferences(this->preferencesURL);
}

ExportViewModel::~ExportViewModel() = default;

void ExportViewModel::setKindIncluded(corvale::MediaKind kind, bool included) {
    auto kinds = includedKinds_;
    if (included)
        kinds.insert(kind);
    else
        kinds.erase(kind);
    setIncludedKinds(kinds);
}

std::optional<QString> ExportViewModel::currentPassword() const {
    if (!backupPassword_.isEmpty())
        return backupPassword_;
    return storedPassword;
}

bool ExportViewModel::canContinueFromBackup() const {
    if (!backupInfo_ || isInspecting_ || isScanning_ || isUnlocking_)
        return false;
    return !backupInfo_->isEncrypted || currentPassword().has_value();
}

bool ExportViewModel::canExport() const { return false; }
std::optional<QString> ExportViewModel::startExportHint() const { return std::nullopt; }
bool ExportViewModel::startExportHintOpensFolderPicker() const { return false; }
std::int64_t ExportViewModel::selectedCount() const {
    return scanResult_ ? scanResult_->count(includedKinds_) : 0;
}
std::int64_t ExportViewModel::selectedBytes() const {
    return scanResult_ ? scanResult_->bytes(includedKinds_) : 0;
}
std::optional<bool> ExportViewModel::hasEnoughSpace() const { return std::nullopt; }
std::optional<QString> ExportViewModel::remainingDescription() const { return std::nullopt; }
bool ExportViewModel::canAdoptBackup() const { return !isUnlocking_ && !isScanning_ && !isExporting_; }

QString ExportViewModel::passwordAccount(const corvale::BackupInfo& info) {
    if (info.uniqueIdentifier && !info.uniqueIdentifier->empty())
        return QString::fromStdString(*info.uniqueIdentifier);
    return QString::fromStdString(info.url.string());
}

void ExportViewModel::startUp(Done done) {
    if (done)
        done();
}
void ExportViewModel::refreshLibrary(Done done) {
    if (done)
        done();
}
void ExportViewModel::selectDiscovered(const corvale::DiscoveredBackup&, Done done) {
    if (done)
        done();
}
void ExportViewModel::chooseBackup(Done done) {
    if (done)
        done();
}
void ExportViewModel::setBackup(const std::filesystem::path&, const std::optional<corvale::BackupInfo>&,
                                Done done) {
    if (done)
        done();
}
void ExportViewModel::restoreRememberedLocations(Done done) {
    if (done)
        done();
}
void ExportViewModel::chooseDestination(Done done) {
    if (done)
        done();
}
void ExportViewModel::setDestination(const std::filesystem::path&, Done done) {
    if (done)
        done();
}
void ExportViewModel::continueToOptions(Done done) {
    if (done)
        done();
}
void ExportViewModel::cancelUnlock() {}
void ExportViewModel::startExport(Done done) {
    if (done)
        done();
}
void ExportViewModel::cancelExport() {}
void ExportViewModel::goBackToBackup() {}
void ExportViewModel::exportAnother() {}
void ExportViewModel::openArchive() {}
void ExportViewModel::revealDestination() {}
void ExportViewModel::openFullDiskAccessSettings() {}

} // namespace pellmoor
