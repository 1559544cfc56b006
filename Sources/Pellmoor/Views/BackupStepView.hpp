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
    /// The listed rows in their order, then the row of an adopted folder outside the list.
    QList<BackupRow*> rows() const;
    EncryptedBackupCard* passwordCard() const { return passwordCard_; }
    /// The controls that take the focus with Tab, in their order on screen.
    QList<QWidget*> focusOrder() const;

signals:
    /// What the step shows changed: a row or a card came or went.
    void contentChanged();

private:
    void refresh();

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
    BackupRow* adoptedRow_ = nullptr;
    QList<QWidget*> shown_;
};
