#include "Controller/ExportViewModel.hpp"

// The mechanical getters' partners: every observed field notifies only when its value really changes.

namespace pellmoor {

void ExportViewModel::setStep(WizardStep value) { assign(step_, value, &ExportViewModel::stepChanged); }
void ExportViewModel::setLibrary(const corvale::BackupLibrarySnapshot& value) {
    assign(library_, value, &ExportViewModel::libraryChanged);
}
void ExportViewModel::setIsRefreshingLibrary(bool value) {
    assign(isRefreshingLibrary_, value, &ExportViewModel::isRefreshingLibraryChanged);
}
void ExportViewModel::setSelectedBackupID(const std::optional<std::string>& value) {
    assign(selectedBackupID_, value, &ExportViewModel::selectedBackupIDChanged);
}
void ExportViewModel::setBackupURL(const std::optional<std::filesystem::path>& value) {
    assign(backupURL_, value, &ExportViewModel::backupURLChanged);
}
void ExportViewModel::setBackupInfo(const std::optional<corvale::BackupInfo>& value) {
    assign(backupInfo_, value, &ExportViewModel::backupInfoChanged);
}
void ExportViewModel::setScanResult(const std::optional<corvale::ScanResult>& value) {
    assign(scanResult_, value, &ExportViewModel::scanResultChanged);
}
void ExportViewModel::setDestinationURL(const std::optional<std::filesystem::path>& value) {
    assign(destinationURL_, value, &ExportViewModel::destinationURLChanged);
}
void ExportViewModel::setIncludedKinds(const std::set<corvale::MediaKind>& value) {
    assign(includedKinds_, value, &ExportViewModel::includedKindsChanged);
}
void ExportViewModel::setExportTranscripts(bool value) {
    assign(exportTranscripts_, value, &ExportViewModel::exportTranscriptsChanged);
}
void ExportViewModel::setIsInspecting(bool value) {
    assign(isInspecting_, value, &ExportViewModel::isInspectingChanged);
}
void ExportViewModel::setIsScanning(bool value) {
    assign(isScanning_, value, &ExportViewModel::isScanningChanged);
}
void ExportViewModel::setIsExporting(bool value) {
    assign(isExporting_, value, &ExportViewModel::isExportingChanged);
}
void ExportViewModel::setProgress(const std::optional<corvale::ExportProgress>& value) {
    assign(progress_, value, &ExportViewModel::progressChanged);
}
void ExportViewModel::setSummary(const std::optional<corvale::ExportSummary>& value) {
    assign(summary_, value, &ExportViewModel::summaryChanged);
}
void ExportViewModel::setErrorMessage(const std::optional<QString>& value) {
    assign(errorMessage_, value, &ExportViewModel::errorMessageChanged);
}
void ExportViewModel::setRecoverySuggestion(const std::optional<QString>& value) {
    assign(recoverySuggestion_, value, &ExportViewModel::recoverySuggestionChanged);
}
void ExportViewModel::setAvailableBytes(std::optional<qint64> value) {
    assign(availableBytes_, value, &ExportViewModel::availableBytesChanged);
}
void ExportViewModel::setDropTargeted(bool value) {
    assign(dropTargeted_, value, &ExportViewModel::dropTargetedChanged);
}
void ExportViewModel::setExportStartedAt(const std::optional<corvale::Date>& value) {
    assign(exportStartedAt_, value, &ExportViewModel::exportStartedAtChanged);
}
void ExportViewModel::setBackupPassword(const QString& value) {
    assign(backupPassword_, value, &ExportViewModel::backupPasswordChanged);
}
void ExportViewModel::setRememberBackupPassword(bool value) {
    assign(rememberBackupPassword_, value, &ExportViewModel::rememberBackupPasswordChanged);
}
void ExportViewModel::setHasStoredPassword(bool value) {
    assign(hasStoredPassword_, value, &ExportViewModel::hasStoredPasswordChanged);
}
void ExportViewModel::setPasswordNotSaved(bool value) {
    assign(passwordNotSaved_, value, &ExportViewModel::passwordNotSavedChanged);
}
void ExportViewModel::setIsUnlocking(bool value) {
    assign(isUnlocking_, value, &ExportViewModel::isUnlockingChanged);
}
void ExportViewModel::setIsCancellingUnlock(bool value) {
    assign(isCancellingUnlock_, value, &ExportViewModel::isCancellingUnlockChanged);
}
void ExportViewModel::setFocusBackupPassword(bool value) {
    assign(focusBackupPassword_, value, &ExportViewModel::focusBackupPasswordChanged);
}
void ExportViewModel::setIsReadingFreeSpace(bool value) {
    assign(isReadingFreeSpace_, value, &ExportViewModel::isReadingFreeSpaceChanged);
}

} // namespace pellmoor
