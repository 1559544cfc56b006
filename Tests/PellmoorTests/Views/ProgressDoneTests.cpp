// The progress view per phase and the done view's summary.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QProgressBar>

#include "ViewTestSupport.hpp"
#include "Views/DoneStepView.hpp"
#include "Views/PathLabel.hpp"
#include "Views/ProgressStepView.hpp"

using namespace viewtests;
using corvale::ExportProgress;
using pellmoor::WizardStep;

TEST(ProgressStepTests, TitleAndBlocksFollowThePhase) {
    Harness h;
    h.show();
    h.model().setStep(WizardStep::exporting);
    ProgressStepView* view = h.window->progressStep();
    const QString note =
        QStringLiteral("You can leave this window open. Nothing in the iPhone backup is changed.");

    // This is the exporting step before any progress report has come in. The bar, hint, counts and
    // file name stay hidden, and only the title and the note remain.
    h.model().setProgress(std::nullopt);
    settle();
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Starting…"));
    EXPECT_FALSE(view->bar()->isVisible());
    EXPECT_FALSE(view->hintLabel()->isVisible());
    EXPECT_FALSE(view->countsRow()->isVisible());
    EXPECT_FALSE(view->fileLabel()->isVisible());
    EXPECT_TRUE(showsText(view, note));

    // One flag decides the rest of the view. An indeterminate phase shows the hint and hides the
    // counts and the file name, and a determinate phase does the reverse.
    struct Case {
        ExportProgress::Phase phase;
        QString title;
        bool indeterminate;
    };
    const std::vector<Case> cases = {
        {ExportProgress::Phase::preparing, QStringLiteral("Preparing…"), true},
        {ExportProgress::Phase::unlocking, QStringLiteral("Unlocking backup…"), true},
        {ExportProgress::Phase::readingChats, QStringLiteral("Reading chats…"), true},
        {ExportProgress::Phase::copyingMedia, QStringLiteral("Copying media"), false},
        {ExportProgress::Phase::writingTranscripts, QStringLiteral("Writing transcripts"), false},
        {ExportProgress::Phase::finished, QStringLiteral("Finished"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Each phase gets the same report with a file name and 3 of 10. Differences in the view
        // can then come only from the phase.
        h.model().setProgress(ExportProgress{c.phase, "IMG_0001.jpg", 3, 10});
        settle();
        EXPECT_EQ(view->titleLabel()->text(), c.title);
        EXPECT_TRUE(view->bar()->isVisible());
        EXPECT_EQ(view->hintLabel()->isVisible(), c.indeterminate);
        EXPECT_EQ(view->countsRow()->isVisible(), !c.indeterminate);
        // No file name in the early phases, even when the report carries one.
        EXPECT_EQ(view->fileLabel()->isVisible(), !c.indeterminate);
        if (c.indeterminate) {
            // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator and no
            // percentage.
            EXPECT_EQ(view->bar()->maximum(), 0);
        } else {
            // The ratio is compared and not the raw value, so the bar may use a scale of its own:
            // 3 of 10 must give 0.3 on any maximum.
            EXPECT_DOUBLE_EQ(double(view->bar()->value()) / view->bar()->maximum(), 0.3);
            EXPECT_EQ(view->counterLabel()->text(), QStringLiteral("3 / 10"));
            // The visible text may be shortened to fit, so the full name is looked for in the
            // tooltip.
            EXPECT_EQ(view->fileLabel()->toolTip(), QStringLiteral("IMG_0001.jpg"));
        }
        EXPECT_TRUE(showsText(view, note));
    }

    // An empty file name shows no line; a total of 0 still gives the bar a valid total.
    h.model().setProgress(ExportProgress{ExportProgress::Phase::copyingMedia, "", 0, 0});
    settle();
    EXPECT_FALSE(view->fileLabel()->isVisible());
    EXPECT_EQ(view->bar()->value(), 0);
    EXPECT_EQ(view->counterLabel()->text(), QStringLiteral("0 / 0"));
}

TEST(ProgressStepTests, CounterGroupsInTheLocaleAndALongNameIsShortenedInTheMiddle) {
    // counterText groups digits by the default locale, so that is fixed to US English for this
    // check and put back before the window is built.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(
        ProgressStepView::counterText(ExportProgress{ExportProgress::Phase::copyingMedia, "", 1234, 56789}),
        QStringLiteral("1,234 / 56,789"));
    QLocale::setDefault(saved);

    Harness h;
    h.show();
    h.model().setStep(WizardStep::exporting);
    // The 200 letters in the middle make the name far too wide for the window. The date in front
    // and the extension at the end are the parts that must survive.
    const std::string name = "2024-03-09 18.22.41 " + std::string(200, 'x') + " final.HEIC";
    h.model().setProgress(ExportProgress{ExportProgress::Phase::copyingMedia, name, 1, 2});
    settle();
    // The label's text holds the already shortened string, so the start, the end and the ellipsis
    // can be checked without measuring any pixels.
    const QString shown = h.window->progressStep()->fileLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("2024-03-09")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("final.HEIC")));
    EXPECT_TRUE(shown.contains(QStringLiteral("…")));
}

// summaryLine is called without a view. A failed count of 0 is still written out, while the part
// about archive links appears only when its count is above 0.
TEST(DoneStepTests, SummaryLineWithAndWithoutMissingArchiveLinks) {
    corvale::ExportSummary summary;
    summary.copiedCount = 12;
    summary.skippedExistingCount = 3;
    summary.transcriptCount = 2;
    EXPECT_EQ(DoneStepView::summaryLine(summary),
              QStringLiteral("12 copied · 3 already present · 2 transcripts · 0 failed"));
    summary.unresolvedArchiveLinkCount = 5;
    EXPECT_EQ(
        DoneStepView::summaryLine(summary),
        QStringLiteral(
            "12 copied · 3 already present · 2 transcripts · 0 failed · 5 archive links missing files"));
    // Plain digits, whatever the locale's grouping.
    summary.copiedCount = 1234;
    // Back at 0, the archive part has to disappear again. With 1234 copied, the line also differs
    // from the grouped "1,234" of the progress counter.
    summary.unresolvedArchiveLinkCount = 0;
    EXPECT_EQ(DoneStepView::summaryLine(summary),
              QStringLiteral("1234 copied · 3 already present · 2 transcripts · 0 failed"));
}

TEST(DoneStepTests, ShowsTheSummaryAndWhereItWasSaved) {
    Harness h;
    h.show();
    DoneStepView* view = h.window->doneStep();
    // Without a summary the done step shows only its heading. The summary line, the saved-to row
    // and the caption all wait for one.
    h.model().setSummary(std::nullopt);
    h.model().setStep(WizardStep::done);
    settle();
    EXPECT_TRUE(showsText(view, QStringLiteral("Export finished")));
    EXPECT_FALSE(view->summaryLabel()->isVisible());
    EXPECT_FALSE(view->savedToRow()->isVisible());
    EXPECT_FALSE(view->captionLabel()->isVisible());

    h.model().setDestinationURL(std::filesystem::path("/home/ana/Exports"));
    // The false argument leaves out the archive index, so this summary is the plain case that must
    // still bring the caption.
    h.model().setSummary(sampleSummary("/home/ana/Exports", false));
    settle();
    EXPECT_TRUE(view->summaryLabel()->isVisible());
    EXPECT_EQ(view->pathLabel()->path(), QStringLiteral("/home/ana/Exports"));
    // The caption comes with every summary, also without a Chat Archive.
    EXPECT_TRUE(view->captionLabel()->isVisible());
}
