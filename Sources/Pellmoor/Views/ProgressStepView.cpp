/*
 * Shows the state of a running export and redraws it from the view model whenever the model
 * signals a change. The constructor builds the widgets once, connects that signal to refresh() and
 * calls refresh() itself for the first texts. refresh() sorts the report into three cases: none
 * yet, indeterminate, or counted, and shows or hides widgets to match. The static text functions
 * depend on their argument alone. The full file name stays in fileName_, because the label holds
 * just a shortened form that has to be cut again when the width changes.
 */
#include "Views/ProgressStepView.hpp"

#include <cmath>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Controller/ExportViewModel.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/ViewFormatting.hpp"

using corvale::ExportProgress;
using pellmoor::ExportViewModel;

namespace {

// The bar runs on a fixed scale: QProgressBar holds ints, the counts are 64-bit.
constexpr int barScale = 10000;

} // namespace

ProgressStepView::ProgressStepView(ExportViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("ProgressStepView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    AppAppearance::keepReadableColumn(this);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("progressTitle"));
    AppAppearance::style(title_, AppAppearance::TextStyle::title3, QFont::DemiBold);
    layout->addWidget(title_);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(10);
    AppAppearance::tintProgress(bar_);
    layout->addWidget(bar_);

    hint_ = new QLabel(QCoreApplication::translate("Pellmoor", "This can take a minute on a large backup."),
                       this);
    hint_->setObjectName(QStringLiteral("indeterminateHint"));
    hint_->setWordWrap(true);
    AppAppearance::tint(hint_, AppAppearance::Tint::secondary);
    layout->addWidget(hint_);

    // Counter and time left share this parent, so refresh() hides or shows both with one call.
    countsRow_ = new QWidget(this);
    auto* counts = new QHBoxLayout(countsRow_);
    counts->setContentsMargins(0, 0, 0, 0);
    counter_ = new QLabel(countsRow_);
    counter_->setObjectName(QStringLiteral("counter"));
    AppAppearance::style(counter_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    remaining_ = new QLabel(countsRow_);
    remaining_->setObjectName(QStringLiteral("remaining"));
    AppAppearance::style(remaining_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    counts->addWidget(counter_);
    counts->addStretch(1);
    counts->addWidget(remaining_);
    layout->addWidget(countsRow_);

    file_ = new QLabel(this);
    file_->setObjectName(QStringLiteral("currentFile"));
    // Plain text keeps a file or chat name that looks like markup from being rendered as rich
    // text.
    file_->setTextFormat(Qt::PlainText);
    // With the Ignored policy the label's text has no say in its width. Otherwise a long name
    // would widen the label, and elideFileName(), which measures that width, would have nothing to
    // cut.
    file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AppAppearance::style(file_, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(file_);

    auto* note = new QLabel(
        QCoreApplication::translate(
            "Pellmoor", "You can leave this window open. Nothing in the iPhone backup is changed."),
        this);
    note->setObjectName(QStringLiteral("leaveOpenNote"));
    note->setWordWrap(true);
    AppAppearance::style(note, AppAppearance::TextStyle::callout, QFont::Normal, true);
    layout->addWidget(note);
    layout->addStretch(1);

    connect(&model_, &ExportViewModel::changed, this, &ProgressStepView::refresh);
    // Has to come last: refresh() writes to the title, bar, hint, counts row and file label, so
    // they must exist by now.
    refresh();
}

QString ProgressStepView::progressTitle(const std::optional<ExportProgress>& progress) {
    if (!progress)
        return QCoreApplication::translate("Pellmoor", "Starting…");
    switch (progress->phase) {
    case ExportProgress::Phase::preparing:
        return QCoreApplication::translate("Pellmoor", "Preparing…");
    case ExportProgress::Phase::unlocking:
        return QCoreApplication::translate("Pellmoor", "Unlocking backup…");
    case ExportProgress::Phase::readingChats:
        return QCoreApplication::translate("Pellmoor", "Reading chats…");
    case ExportProgress::Phase::copyingMedia:
        return QCoreApplication::translate("Pellmoor", "Copying media");
    case ExportProgress::Phase::writingTranscripts:
        return QCoreApplication::translate("Pellmoor", "Writing transcripts");
    case ExportProgress::Phase::finished:
        return QCoreApplication::translate("Pellmoor", "Finished");
    }
    // Reached just for a value outside the listed phases. Without a default case, compilers can
    // warn when a new phase is left out above.
    return QString();
}

QString ProgressStepView::counterText(const ExportProgress& progress) {
    // Both numbers go into one arg() call, which replaces the two markers in a single pass.
    return QCoreApplication::translate("Pellmoor", "%1 / %2")
        .arg(ViewFormatting::countText(progress.completed), ViewFormatting::countText(progress.total));
}

QString ProgressStepView::fileLine(const ExportProgress& progress) {
    // The core names its archive step with an English label where other reports carry a file or chat name.
    if (progress.phase == ExportProgress::Phase::writingTranscripts &&
        progress.currentFileName == "Chat Archive")
        return QCoreApplication::translate("Pellmoor", "Chat Archive");
    return QString::fromStdString(progress.currentFileName);
}

void ProgressStepView::refresh() {
    const auto& progress = model_.progress();
    title_->setText(progressTitle(progress));
    // Without a report both flags are false, which leaves just the "Starting…" title and the note
    // visible.
    const bool early = progress && progress->isIndeterminate();
    const bool late = progress && !progress->isIndeterminate();
    bar_->setVisible(progress.has_value());
    hint_->setVisible(early);
    countsRow_->setVisible(late);
    if (early) {
        // An empty range from 0 to 0 is how QProgressBar is told to show a busy animation.
        bar_->setRange(0, 0);
    } else if (late) {
        // A total of 0 is raised to 1, so the division below is defined and an empty export reads
        // as 0.
        const double total = static_cast<double>(std::max<std::int64_t>(progress->total, 1));
        // The clamp keeps the bar inside its scale when completed exceeds total. With 1 of 3 done
        // the fraction is 0.3333 and the bar value becomes 3333 of 10000.
        const double fraction = std::clamp(static_cast<double>(progress->completed) / total, 0.0, 1.0);
        // Set on each counted report, as an earlier indeterminate one may have left the bar in its
        // busy range.
        bar_->setRange(0, barScale);
        bar_->setValue(static_cast<int>(std::lround(fraction * barScale)));
        counter_->setText(counterText(*progress));
        const auto remaining = model_.remainingDescription();
        remaining_->setVisible(remaining.has_value());
        remaining_->setText(remaining.value_or(QString()));
    }
    // Cleared unless the report is counted, so a name from an earlier report cannot linger; an
    // empty name hides the label.
    fileName_ = late ? fileLine(*progress) : QString();
    file_->setVisible(!fileName_.isEmpty());
    elideFileName();
}

void ProgressStepView::elideFileName() {
    file_->setToolTip(fileName_);
    // Cutting in the middle keeps the start of the name and its extension. The minimum of 40
    // pixels leaves something to show while the label is still very narrow.
    file_->setText(file_->fontMetrics().elidedText(fileName_, Qt::ElideMiddle, qMax(40, file_->width())));
}

void ProgressStepView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideFileName();
}
