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
    // The area scrolls to whatever takes the focus; it is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);

    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(24, 24, 24, 24);
    layout_->setSpacing(16);
    layout_->setAlignment(Qt::AlignTop);
    AppAppearance::keepReadableColumn(content_);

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
    // Rows and cards are updated in place and only added or removed when the list changes, so the focus,
    // the hover and the typed password survive every update of the view model.
    QList<QWidget*> wanted;
    if (model_.isRefreshingLibrary())
        wanted << listingRow_;

    const auto& library = model_.library();
    const auto& selected = model_.selectedBackupID();
    QVector<BackupRow*> listed;
    if (library.access == corvale::BackupAccess::denied) {
        wanted << accessCard_ << helpCardCompact_;
    } else if (library.backups.empty()) {
        wanted << helpCard_ << accessCardCompact_;
    } else {
        wanted << listCaption_;
        for (const auto& backup : library.backups) {
            BackupRow* row = nullptr;
            for (BackupRow* old : rows_)
                if (old != adoptedRow_ && !listed.contains(old) && old->backup().id() == backup.id())
                    row = old;
            const bool isSelected = selected && *selected == backup.id();
            if (row) {
                row->setBackup(backup);
                row->setSelected(isSelected);
            } else {
                row = new BackupRow(backup, isSelected, content_);
                connect(row, &BackupRow::clicked, this, [this, row] {
                    if (model_.isUnlocking())
                        return;
                    model_.selectDiscovered(row->backup());
                });
            }
            listed.push_back(row);
            wanted << row;
        }
    }

    const auto& info = model_.backupInfo();
    bool adopted = false;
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
            bool isListed = false;
            for (const auto& b : library.backups)
                isListed = isListed || b.id() == path;
            const bool belongs = library.backups.empty() || (selected && *selected == path);
            if (belongs && !isListed) {
                const corvale::DiscoveredBackup shown{*info, std::nullopt};
                if (adoptedRow_) {
                    adoptedRow_->setBackup(shown);
                } else {
                    adoptedRow_ = new BackupRow(shown, true, content_);
                    // It has no action, so it is no stop for Tab either.
                    adoptedRow_->setCursor(Qt::ArrowCursor);
                    adoptedRow_->setFocusPolicy(Qt::NoFocus);
                }
                wanted << adoptedRow_;
                adopted = true;
            }
        }
    }
    for (BackupRow* row : rows_)
        if (row != adoptedRow_ && !listed.contains(row)) {
            row->hide();
            row->deleteLater();
        }
    if (!adopted && adoptedRow_) {
        adoptedRow_->hide();
        adoptedRow_->deleteLater();
        adoptedRow_ = nullptr;
    }
    rows_ = listed;
    if (adoptedRow_)
        rows_.push_back(adoptedRow_);

    if (wanted == shown_)
        return;
    shown_ = wanted;
    // Take the rows and cards out without hiding the ones that stay, so a focused one keeps its focus.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget(); w && !wanted.contains(w))
            w->hide();
        delete item;
    }
    for (QWidget* w : wanted) {
        layout_->addWidget(w);
        w->show();
    }
    layout_->addStretch(1);
    emit contentChanged();
}

QList<QWidget*> BackupStepView::focusOrder() const {
    QList<QWidget*> order;
    for (QWidget* shown : visiblePieces()) {
        if (shown->focusPolicy() & Qt::TabFocus)
            order << shown;
        for (QWidget* w : shown->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                order << w;
    }
    return order;
}

QList<QWidget*> BackupStepView::visiblePieces() const {
    QList<QWidget*> pieces;
    // Goes by the layout and not by visibility, so it also works before the window is shown. The
    // closing stretch has no widget and is skipped.
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget* w = layout_->itemAt(i)->widget())
            pieces << w;
    return pieces;
}

// A row for an adopted folder outside the list comes last.
QList<BackupRow*> BackupStepView::rows() const { return QList<BackupRow*>(rows_.begin(), rows_.end()); }
