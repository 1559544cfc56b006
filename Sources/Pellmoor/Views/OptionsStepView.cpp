#include "Views/OptionsStepView.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Controller/ExportViewModel.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/BackupRow.hpp"
#include "Views/FormSection.hpp"
#include "Views/ToggleSwitch.hpp"
#include "Views/ViewFormatting.hpp"

using corvale::MediaKind;
using pellmoor::ExportViewModel;

OptionsStepView::OptionsStepView(ExportViewModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model) {
    setObjectName(QStringLiteral("OptionsStepView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area scrolls to whatever takes the focus; it is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(20);
    AppAppearance::keepReadableColumn(content);

    backupSection_ = new FormSection(QCoreApplication::translate("Pellmoor", "This backup"), content);
    backupSection_->setObjectName(QStringLiteral("thisBackup"));
    layout->addWidget(backupSection_);

    kindsSection_ = new FormSection(QCoreApplication::translate("Pellmoor", "What to export"), content);
    kindsSection_->setObjectName(QStringLiteral("whatToExport"));
    for (MediaKind kind : corvale::MediaKinds::allCases) {
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QStringLiteral("kind-") + QString::fromUtf8(corvale::toString(kind).data()));
        auto* pair = new QLabel;
        AppAppearance::style(pair, AppAppearance::TextStyle::callout, QFont::Normal, true);
        kindToggles_[kind] = toggle;
        kindPairs_[kind] = pair;
        connect(toggle, &ToggleSwitch::toggled, this,
                [this, kind](bool on) { model_.setKindIncluded(kind, on); });
        kindsSection_->addRow(toggleRow(localizedKind(kind), toggle, pair));
    }
    transcripts_ = new ToggleSwitch;
    transcripts_->setObjectName(QStringLiteral("exportTranscripts"));
    connect(transcripts_, &ToggleSwitch::toggled, this, [this](bool on) { model_.setExportTranscripts(on); });
    auto* transcriptsBlock = new QWidget;
    auto* tb = new QVBoxLayout(transcriptsBlock);
    tb->setContentsMargins(0, 8, 0, 8);
    tb->setSpacing(2);
    tb->addWidget(toggleRow(QCoreApplication::translate("Pellmoor", "Include readable chat transcripts"),
                            transcripts_, nullptr));
    auto* caption = new QLabel(QCoreApplication::translate(
        "Pellmoor", "Adds a Chat Archive you can open in a browser, plus a text file in each chat folder."));
    caption->setObjectName(QStringLiteral("transcriptsCaption"));
    caption->setWordWrap(true);
    AppAppearance::style(caption, AppAppearance::TextStyle::callout, QFont::Normal, true);
    tb->addWidget(caption);
    kindsSection_->addRow(transcriptsBlock);
    layout->addWidget(kindsSection_);
    layout->addStretch(1);

    setWidget(content);
    connect(&model_, &ExportViewModel::changed, this, &OptionsStepView::refresh);
    refresh();
}

// Translates at the time of the call. The constructor keeps the result as label text, so
// translators must be installed before the view is built. A value outside the enumerators gives an
// empty string.
QString OptionsStepView::localizedKind(MediaKind kind) {
    switch (kind) {
    case MediaKind::photos:
        return QCoreApplication::translate("Pellmoor", "Photos");
    case MediaKind::videos:
        return QCoreApplication::translate("Pellmoor", "Videos");
    case MediaKind::voiceNotes:
        return QCoreApplication::translate("Pellmoor", "Voice notes");
    case MediaKind::stickers:
        return QCoreApplication::translate("Pellmoor", "Stickers");
    case MediaKind::documents:
        return QCoreApplication::translate("Pellmoor", "Documents");
    }
    return QString();
}

// The switch and the detail label arrive without a parent and are owned by the row from here on. A
// null detail leaves out both the label and its gap of 10.
QWidget* OptionsStepView::toggleRow(const QString& title, ToggleSwitch* toggle, QLabel* detail) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setBuddy(toggle);
    // The title is a separate widget, so the switch needs the text as its own name for screen
    // readers.
    toggle->setAccessibleName(title);
    h->addWidget(label);
    h->addStretch(1);
    if (detail) {
        detail->setParent(row);
        h->addWidget(detail);
        h->addSpacing(10);
    }
    toggle->setParent(row);
    h->addWidget(toggle);
    return row;
}

void OptionsStepView::rebuildBackupSection() {
    backupSection_->clearRows();
    if (const auto& info = model_.backupInfo()) {
        backupSection_
            ->addLabelledRow(QCoreApplication::translate("Pellmoor", "Device"), BackupRow::deviceName(*info))
            ->setObjectName(QStringLiteral("device"));
        const QString date = info->backupDate
                                 ? ViewFormatting::dateText(*info->backupDate)
                                 : QCoreApplication::translate("Pellmoor", "Unknown", "backup date");
        backupSection_->addLabelledRow(QCoreApplication::translate("Pellmoor", "Backed up"), date)
            ->setObjectName(QStringLiteral("backedUp"));
    }
    if (const auto& scan = model_.scanResult()) {
        backupSection_
            ->addLabelledRow(QCoreApplication::translate("Pellmoor", "Chats"),
                             ViewFormatting::countText(scan->chatCount))
            ->setObjectName(QStringLiteral("chats"));
        backupSection_
            ->addLabelledRow(QCoreApplication::translate("Pellmoor", "Media"),
                             ViewFormatting::pairText(scan->mediaFileCount, scan->totalBytes))
            ->setObjectName(QStringLiteral("media"));
        if (scan->mediaFileCount == 0) {
            auto* note = new QLabel(QCoreApplication::translate(
                "Pellmoor", "No chats or media for WhatsApp were found in this backup."));
            note->setObjectName(QStringLiteral("noMediaNote"));
            note->setWordWrap(true);
            AppAppearance::tint(note, AppAppearance::Tint::secondary);
            backupSection_->addRow(note);
        }
    }
    backupSection_->setVisible(backupSection_->rowCount() > 0);
}

void OptionsStepView::refresh() {
    // The section's rows are rebuilt only when the backup or the scan changed.
    QString key;
    // A missing device name enters the key as the character 1, which keeps it apart from an empty
    // name.
    if (const auto& info = model_.backupInfo())
        key += QString::fromStdString(info->url.string() + "|" + info->deviceName.value_or("\x01")) +
               QString::number(info->backupDate ? info->backupDate->secondsSince1970 : -1.0);
    // With 3 chats, 120 files and 5000 bytes this adds #3/120/5000, the scan values the section
    // shows. The figures for single kinds are left out because the loop below updates them on each
    // call.
    if (const auto& scan = model_.scanResult())
        key +=
            QStringLiteral("#%1/%2/%3").arg(scan->chatCount).arg(scan->mediaFileCount).arg(scan->totalBytes);
    if (key != backupKey_) {
        backupKey_ = key;
        rebuildBackupSection();
    }

    const auto& included = model_.includedKinds();
    const auto& scan = model_.scanResult();
    for (MediaKind kind : corvale::MediaKinds::allCases) {
        ToggleSwitch* toggle = kindToggles_.at(kind);
        const bool on = included.count(kind) > 0;
        if (toggle->isChecked() != on) {
            // Without the block, setChecked() would emit toggled and call setKindIncluded() from
            // inside the refresh.
            const QSignalBlocker block(toggle);
            toggle->setChecked(on);
        }
        QLabel* pair = kindPairs_.at(kind);
        // Stays empty when there is no scan, no entry for the kind or a count of 0, and the
        // figures beside the switch are then hidden.
        std::optional<corvale::MediaTypeStats> stats;
        if (scan)
            if (auto it = scan->statsByKind.find(kind); it != scan->statsByKind.end() && it->second.count > 0)
                stats = it->second;
        pair->setVisible(stats.has_value());
        pair->setText(stats ? ViewFormatting::pairText(stats->count, stats->byteCount) : QString());
    }
    if (transcripts_->isChecked() != model_.exportTranscripts()) {
        const QSignalBlocker block(transcripts_);
        transcripts_->setChecked(model_.exportTranscripts());
    }
}
