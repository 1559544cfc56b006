#pragma once

#include <map>

#include <QScrollArea>

#include "Model/MediaKind.hpp"

namespace pellmoor {
class ExportViewModel;
}
class FormSection;
class QLabel;
class ToggleSwitch;

/// The second step: what the scan found in the backup, the five media kinds to tick with their counts and
/// sizes, and whether readable transcripts with the Chat Archive are written.
class OptionsStepView : public QScrollArea {
    Q_OBJECT
public:
    explicit OptionsStepView(pellmoor::ExportViewModel& model, QWidget* parent = nullptr);

    /// The display name of a media kind, in the current language.
    static QString localizedKind(corvale::MediaKind kind);

    ToggleSwitch* kindToggle(corvale::MediaKind kind) const { return kindToggles_.at(kind); }
    QLabel* kindPairText(corvale::MediaKind kind) const { return kindPairs_.at(kind); }
    ToggleSwitch* transcriptsToggle() const { return transcripts_; }
    FormSection* backupSection() const { return backupSection_; }

private:
    void refresh();
    void rebuildBackupSection();
    QWidget* toggleRow(const QString& title, ToggleSwitch* toggle, QLabel* detail);

    pellmoor::ExportViewModel& model_;
    FormSection* backupSection_;
    FormSection* kindsSection_;
    std::map<corvale::MediaKind, ToggleSwitch*> kindToggles_;
    std::map<corvale::MediaKind, QLabel*> kindPairs_;
    ToggleSwitch* transcripts_;
    QString backupKey_ = QStringLiteral("\x02");
};
