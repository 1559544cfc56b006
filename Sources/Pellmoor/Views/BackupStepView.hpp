#pragma once

#include <QScrollArea>
#include <QVector>

namespace pellmoor {
class ExportViewModel;
}
class BackupRow;
class EncryptedBackupCard;
class FullDiskAccessCard;
class NoBackupHelpCard;
class QLabel;
class QVBoxLayout;

/// The first step: the Finder backups on this computer to pick from, the listing in progress, the access
/// and help cards when none can be listed, and the password card of an encrypted adopted backup (or a row
/// for an adopted folder outside the list).
class BackupStepView : public QScrollArea {
    Q_OBJECT
public:
    explicit BackupStepView(pellmoor::ExportViewModel& model, QWidget* parent = nullptr);

    /// The pieces of the step in their order on screen, for the tests.
    QList<QWidget*> visiblePieces() const;
    QList<BackupRow*> rows() const;
    EncryptedBackupCard* passwordCard() const { return passwordCard_; }

private:
    void refresh();
    void rebuild();

    pellmoor::ExportViewModel& model_;
    QWidget* content_;
    QVBoxLayout* layout_;
    QWidget* listingRow_;
    QLabel* listCaption_;
    FullDiskAccessCard* accessCard_;
    FullDiskAccessCard* accessCardCompact_;
    NoBackupHelpCard* helpCard_;
    NoBackupHelpCard* helpCardCompact_;
    EncryptedBackupCard* passwordCard_ = nullptr;
    QVector<BackupRow*> rows_;
    QString shownKey_;
};
