#include "Views/DoneStepView.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Controller/ExportViewModel.hpp"
#include "Controller/PathText.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/Icons.hpp"
#include "Views/PathLabel.hpp"

using pellmoor::ExportViewModel;

DoneStepView::DoneStepView(ExportViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("DoneStepView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    AppAppearance::keepReadableColumn(this);

    auto* heading = new QWidget(this);
    auto* h = new QHBoxLayout(heading);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* title = new QLabel(QCoreApplication::translate("Pellmoor", "Export finished"), heading);
    title->setObjectName(QStringLiteral("exportFinished"));
    AppAppearance::style(title, AppAppearance::TextStyle::title3, QFont::DemiBold);
    AppAppearance::tint(title, AppAppearance::Tint::accent);
    auto* icon = new QLabel(heading);
    Icons::show(icon, Icons::Symbol::checkmarkCircle, QFontMetrics(title->font()).height(),
                AppAppearance::accentForeground);
    h->addWidget(icon);
    h->addWidget(title);
    h->addStretch(1);
    layout->addWidget(heading);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summaryLine"));
    summary_->setWordWrap(true);
    AppAppearance::tint(summary_, AppAppearance::Tint::secondary);
    layout->addWidget(summary_);

    savedToRow_ = new QWidget(this);
    auto* saved = new QHBoxLayout(savedToRow_);
    saved->setContentsMargins(0, 0, 0, 0);
    auto* savedTitle = new QLabel(QCoreApplication::translate("Pellmoor", "Saved to"), savedToRow_);
    AppAppearance::tint(savedTitle, AppAppearance::Tint::secondary);
    saved->addWidget(savedTitle, 0, Qt::AlignTop);
    path_ = new PathLabel(savedToRow_);
    path_->setObjectName(QStringLiteral("savedToPath"));
    saved->addWidget(path_, 1);
    layout->addWidget(savedToRow_);

    caption_ = new QLabel(
        pellmoor::platformText(
            QT_TRANSLATE_NOOP(
                "Pellmoor", "Open the Chat Archive to read conversations in a browser, or show the folder in "
                            "Finder."),
            QT_TRANSLATE_NOOP(
                "Pellmoor", "Open the Chat Archive to read conversations in a browser, or show the folder in "
                            "the file manager.")),
        this);
    caption_->setObjectName(QStringLiteral("doneCaption"));
    caption_->setWordWrap(true);
    AppAppearance::style(caption_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(caption_);
    layout->addStretch(1);

    connect(&model_, &ExportViewModel::changed, this, &DoneStepView::refresh);
    refresh();
}

// The placeholders are matched by number, so a translation may put the four counts in another
// order.
QString DoneStepView::summaryLine(const corvale::ExportSummary& summary) {
    // Plain digits, no grouping: the counts read as figures of a report.
    const auto plain = [](std::int64_t n) { return QString::number(static_cast<qlonglong>(n)); };
    QString line =
        QCoreApplication::translate("Pellmoor", "%1 copied · %2 already present · %3 transcripts · %4 failed")
            .arg(plain(summary.copiedCount), plain(summary.skippedExistingCount),
                 plain(summary.transcriptCount), plain(summary.failedCount));
    // Added only above zero: with 5 unresolved links the line ends in " · 5 archive links missing
    // files", with none it stops after the failed count.
    if (summary.unresolvedArchiveLinkCount > 0)
        line += QCoreApplication::translate("Pellmoor", " · %1 archive links missing files")
                    .arg(plain(summary.unresolvedArchiveLinkCount));
    return line;
}

void DoneStepView::refresh() {
    const auto& summary = model_.summary();
    summary_->setVisible(summary.has_value());
    caption_->setVisible(summary.has_value());
    const auto& destination = model_.destinationURL();
    savedToRow_->setVisible(summary && destination);
    if (summary)
        summary_->setText(summaryLine(*summary));
    if (destination)
        path_->setPath(pellmoor::PathText::display(*destination));
}
