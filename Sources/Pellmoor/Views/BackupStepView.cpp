#include "Views/BackupStepView.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Controller/ExportViewModel.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/BackupRow.hpp"
#include "Views/BusyIndicator.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/FullDiskAccessCard.hpp"
#include "Views/NoBackupHelpCard.hpp"

using pellmoor::ExportViewModel;

BackupStepView::BackupStepView(ExportViewModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
    setObjectName(QStringLiteral("BackupStepView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(24, 24, 24, 24);
    layout_->setSpacing(16);
    layout_->setAlignment(Qt::AlignTop);

    listingRow_ = new QWidget(content_);
    listingRow_->setObjectName(QStringLiteral("listingRow"));
    auto* listing = new QHBoxLayout(listingRow_);
    listing->setContentsMargins(0, 0, 0, 0);
    listing->setSpacing(8);
    listing->addWidget(new BusyIndicator(listingRow_));
    auto* looking =
        new QLabel(QCoreApplication::translate("Pellmoor", "Looking for iPhone backups…"), listingRow_);
    AppAppearance::tint(looking, AppAppearance::Tint::secondary);
    listing->addWidget(looking);
    listing->addStretch(1);

    listCaption_ = new QLabel(
        pellmoor::platformText(
            QT_TRANSLATE_NOOP("Pellmoor", "These Finder backups are on this Mac. Choose one to export."),
            QT_TRANSLATE_NOOP("Pellmoor",
                              "These Finder backups are on this computer. Choose one to export.")),
        content_);
    listCaption_->setObjectName(QStringLiteral("listCaption"));
    listCaption_->setWordWrap(true);
    AppAppearance::tint(listCaption_, AppAppearance::Tint::secondary);

    const auto openSettings = [this] { model_.openFullDiskAccessSettings(); };
    const auto refreshList = [this] { model_.refreshLibrary(); };
    accessCard_ = new FullDiskAccessCard(openSettings, refreshList, false, content_);
    accessCardCompact_ = new FullDiskAccessCard(openSettings, refreshList, true, content_);
    helpCard_ = new NoBackupHelpCard(refreshList, false, content_);
    helpCardCompact_ = new NoBackupHelpCard(refreshList, true, content_);
    // Shown only when the layout takes them in.
    for (QWidget* piece : {listingRow_, static_cast<QWidget*>(listCaption_),
                           static_cast<QWidget*>(accessCard_), static_cast<QWidget*>(accessCardCompact_),
                           static_cast<QWidget*>(helpCard_), static_cast<QWidget*>(helpCardCompact_)})
        piece->hide();

    setWidget(content_);
    connect(&model_, &ExportViewModel::changed, this, &BackupStepView::refresh);
    refresh();
}

void BackupStepView::refresh() {
    // Rebuild only when what the list shows changed, so hover, focus and the typed password survive the
    // other updates of the view model.
    const auto& library = model_.library();
    QString key = QString::number(static_cast<int>(library.access));
    for (const auto& b : library.backups)
        key += QLatin1Char('|') + QString::fromStdString(b.id()) + QLatin1Char(':') +
               QString::number(b.byteCount.value_or(-1)) + QLatin1Char(':') +
               QString::fromStdString(b.info.deviceName.value_or("\x01")) +
               (b.info.isEncrypted ? QStringLiteral("e") : QString());
    key += QStringLiteral("#") + QString::fromStdString(model_.selectedBackupID().value_or("\x01"));
    if (const auto& info = model_.backupInfo())
        key += QStringLiteral("#") + QString::fromStdString(info->url.string()) +
               (info->isEncrypted ? "e" : "p") + QString::fromStdString(info->deviceName.value_or("\x01")) +
               QString::number(info->backupDate ? info->backupDate->secondsSince1970 : -1) +
               QString::fromStdString(info->iosVersion.value_or("\x01"));
    key += model_.isRefreshingLibrary() ? QStringLiteral("#r") : QStringLiteral("#-");
    if (key == shownKey_)
        return;
    shownKey_ = key;
    rebuild();
}

void BackupStepView::rebuild() {
    QList<QWidget*> wanted;
    QVector<BackupRow*> oldRows = rows_;
    rows_.clear();

    if (model_.isRefreshingLibrary())
        wanted << listingRow_;

    const auto& library = model_.library();
    const auto& selected = model_.selectedBackupID();
    if (library.access == corvale::BackupAccess::denied) {
        wanted << accessCard_ << helpCardCompact_;
    } else if (library.backups.empty()) {
        wanted << helpCard_ << accessCardCompact_;
    } else {
        wanted << listCaption_;
        for (const auto& backup : library.backups) {
            auto* row = new BackupRow(backup, selected && *selected == backup.id(), content_);
            connect(row, &BackupRow::clicked, this, [this, backup] {
                if (model_.isUnlocking())
                    return;
                model_.selectDiscovered(backup);
            });
            rows_.push_back(row);
            wanted << row;
        }
    }

    const auto& info = model_.backupInfo();
    if (info && info->isEncrypted) {
        if (!passwordCard_)
            passwordCard_ = new EncryptedBackupCard(model_, content_);
        wanted << passwordCard_;
    } else {
        if (passwordCard_) {
            passwordCard_->hide();
            passwordCard_->deleteLater();
            passwordCard_ = nullptr;
        }
        if (info) {
            const std::string path = info->url.string();
            bool listed = false;
            for (const auto& b : library.backups)
                listed = listed || b.id() == path;
            const bool belongs = library.backups.empty() || (selected && *selected == path);
            if (belongs && !listed) {
                auto* row = new BackupRow(corvale::DiscoveredBackup{*info, std::nullopt}, true, content_);
                row->setCursor(Qt::ArrowCursor);
                rows_.push_back(row);
                wanted << row;
            }
        }
    }

    // Take the pieces out without hiding the ones that stay, so the password field keeps its focus.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget(); w && !wanted.contains(w))
            w->hide();
        delete item;
    }
    for (BackupRow* row : oldRows) {
        row->hide();
        row->deleteLater();
    }
    for (QWidget* w : wanted) {
        layout_->addWidget(w);
        w->show();
    }
    layout_->addStretch(1);
}

QList<QWidget*> BackupStepView::visiblePieces() const {
    QList<QWidget*> pieces;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget* w = layout_->itemAt(i)->widget())
            pieces << w;
    return pieces;
}

QList<BackupRow*> BackupStepView::rows() const { return QList<BackupRow*>(rows_.begin(), rows_.end()); }
