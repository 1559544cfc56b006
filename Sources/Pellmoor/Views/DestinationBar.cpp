#include "Views/DestinationBar.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Controller/ExportViewModel.hpp"
#include "Controller/PathText.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/PathLabel.hpp"
#include "Views/ViewFormatting.hpp"

using pellmoor::ExportViewModel;

namespace {

QLabel* rowTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    AppAppearance::tint(label, AppAppearance::Tint::secondary);
    return label;
}

} // namespace

DestinationBar::DestinationBar(ExportViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("DestinationBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(8);
    AppAppearance::keepReadableColumn(this);

    auto* title = new QLabel(QCoreApplication::translate("Pellmoor", "Where to save"), this);
    AppAppearance::style(title, AppAppearance::TextStyle::subheadline, QFont::DemiBold);
    layout->addWidget(title);

    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);

    hint_ = new QLabel(
        pellmoor::platformText(
            QT_TRANSLATE_NOOP("Pellmoor", "Choose a folder on this Mac, such as Documents or Desktop."),
            QT_TRANSLATE_NOOP("Pellmoor", "Choose a folder on this computer, such as Documents or Desktop.")),
        this);
    hint_->setObjectName(QStringLiteral("destinationHint"));
    hint_->setWordWrap(true);
    AppAppearance::tint(hint_, AppAppearance::Tint::secondary);
    column->addWidget(hint_);

    saveToRow_ = new QWidget(this);
    auto* saveTo = new QHBoxLayout(saveToRow_);
    saveTo->setContentsMargins(0, 0, 0, 0);
    saveTo->addWidget(rowTitle(QCoreApplication::translate("Pellmoor", "Save to"), saveToRow_), 0,
                      Qt::AlignTop);
    path_ = new PathLabel(saveToRow_);
    path_->setObjectName(QStringLiteral("destinationPath"));
    saveTo->addWidget(path_, 1);
    column->addWidget(saveToRow_);

    amountsRow_ = new QWidget(this);
    auto* amounts = new QBoxLayout(QBoxLayout::LeftToRight, amountsRow_);
    amountsLayout_ = amounts;
    amounts->setContentsMargins(0, 0, 0, 0);
    amounts->setSpacing(16);
    auto* willCopyRow = new QHBoxLayout;
    willCopyRow->setSpacing(6);
    willCopyRow->addWidget(rowTitle(QCoreApplication::translate("Pellmoor", "Will copy"), amountsRow_));
    willCopy_ = new QLabel(amountsRow_);
    willCopy_->setObjectName(QStringLiteral("willCopy"));
    willCopyRow->addWidget(willCopy_);
    amounts->addLayout(willCopyRow);
    freeSpaceRow_ = new QWidget(amountsRow_);
    auto* free = new QHBoxLayout(freeSpaceRow_);
    free->setContentsMargins(0, 0, 0, 0);
    free->setSpacing(6);
    free->addWidget(rowTitle(QCoreApplication::translate("Pellmoor", "Free space"), freeSpaceRow_));
    freeSpace_ = new QLabel(freeSpaceRow_);
    freeSpace_->setObjectName(QStringLiteral("freeSpace"));
    free->addWidget(freeSpace_);
    verdict_ = new QLabel(freeSpaceRow_);
    verdict_->setObjectName(QStringLiteral("verdict"));
    free->addWidget(verdict_);
    amounts->addWidget(freeSpaceRow_);
    amounts->addStretch(1);
    amounts->setAlignment(willCopyRow, Qt::AlignLeft);
    amounts->setAlignment(freeSpaceRow_, Qt::AlignLeft);
    column->addWidget(amountsRow_);

    line->addLayout(column, 1);
    line->addSpacing(8);
    choose_ = new QPushButton(QCoreApplication::translate("Pellmoor", "Choose folder…"), this);
    choose_->setObjectName(QStringLiteral("chooseDestination"));
    AppAppearance::makeProminent(choose_);
    connect(choose_, &QPushButton::clicked, this, [this] { model_.chooseDestination(); });
    line->addWidget(choose_, 0, Qt::AlignTop);
    layout->addLayout(line);

    connect(&model_, &ExportViewModel::changed, this, &DestinationBar::refresh);
    refresh();
}

void DestinationBar::refresh() {
    const auto& destination = model_.destinationURL();
    hint_->setVisible(!destination);
    saveToRow_->setVisible(destination.has_value());
    if (destination)
        path_->setPath(pellmoor::PathText::display(*destination));

    const bool amounts = destination && model_.scanResult();
    amountsRow_->setVisible(amounts);
    if (!amounts)
        return;
    willCopy_->setText(ViewFormatting::pairText(model_.selectedCount(), model_.selectedBytes()));
    const auto available = model_.availableBytes();
    freeSpaceRow_->setVisible(available.has_value());
    if (!available)
        return;
    freeSpace_->setText(ViewFormatting::sizeText(*available));
    const bool enough = model_.hasEnoughSpace().value_or(true);
    verdict_->setText(enough ? QCoreApplication::translate("Pellmoor", "Enough")
                             : QCoreApplication::translate("Pellmoor", "Not enough — choose another disk"));
    AppAppearance::tint(verdict_, enough ? AppAppearance::Tint::secondary : AppAppearance::Tint::red);
    arrangeAmounts();
}

void DestinationBar::arrangeAmounts() {
    const QMargins margins = layout()->contentsMargins();
    // Width left for the amounts beside the button. The 20 is the line's spacing of 12 plus the
    // extra 8 added before the button, so it has to change with them. A bar 700 wide with a button
    // of 130 leaves 700 - 24 - 24 - 130 - 20 = 502.
    const int available = width() - margins.left() - margins.right() - choose_->sizeHint().width() - 20;
    int needed = 0;
    for (int i = 0; i < amountsLayout_->count(); ++i) {
        QLayoutItem* item = amountsLayout_->itemAt(i);
        // isHidden() is true only for a row that was hidden itself. isVisible() would also be
        // false for a shown row while the bar is not yet on screen.
        if (item->widget() && item->widget()->isHidden())
            continue;
        needed += item->sizeHint().width() + amountsLayout_->spacing();
    }
    const auto direction = needed > available ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Touches the layout only when the direction really changes, since this runs on each resize.
    // Side by side the rows stand 16 apart; stacked they use 4, the same gap as the column around
    // them.
    if (amountsLayout_->direction() != direction) {
        amountsLayout_->setDirection(direction);
        amountsLayout_->setSpacing(direction == QBoxLayout::TopToBottom ? 4 : 16);
    }
}

void DestinationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeAmounts();
}

void DestinationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is taken from the palette at each paint, so a changed palette shows with the next
    // repaint.
    p.fillRect(rect(), AppAppearance::controlBackground(palette()));
}
