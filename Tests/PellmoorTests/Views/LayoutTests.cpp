// On a wide window the content stays in a centred column of readable width: labels stand near their values
// and switches, the header, the steps, the destination bar and the footer share the column's edges.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "ViewTestSupport.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/BackupRow.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/DestinationBar.hpp"
#include "Views/DoneStepView.hpp"
#include "Views/OptionsStepView.hpp"
#include "Views/ProgressStepView.hpp"
#include "Views/ToggleSwitch.hpp"

using namespace viewtests;
using pellmoor::WizardStep;

namespace {

int leftIn(QWidget* w, QWidget* window) { return w->mapTo(window, QPoint(0, 0)).x(); }
int rightIn(QWidget* w, QWidget* window) { return w->mapTo(window, QPoint(w->width(), 0)).x(); }

} // namespace

TEST(LayoutTests, TheContentStaysInACentredColumnOfReadableWidth) {
    Harness h;
    h.show();
    h.scanTo(h.fakes.folder("plain"), sampleScan());
    ASSERT_EQ(h.model().step(), WizardStep::options);
    ContentView& w = *h.window;
    auto* productName = w.findChild<QLabel*>(QStringLiteral("productName"));
    ASSERT_TRUE(productName);

    for (int width : {720, 1280, 1920}) {
        SCOPED_TRACE(width);
        w.resize(width, 900);
        settle();
        // At the default width the window keeps its margins of 24; beyond the column it is centred.
        const int left = std::max(24, (width - AppAppearance::readableWidth) / 2 + 24);
        const int right = width - left;
        EXPECT_EQ(leftIn(productName, &w), left);
        const QList<QPushButton*> footer = w.footerButtons();
        ASSERT_EQ(footer.size(), 2);
        EXPECT_EQ(leftIn(footer.first(), &w), left);
        EXPECT_EQ(rightIn(footer.last(), &w), right);
        EXPECT_EQ(rightIn(w.destinationBar()->chooseButton(), &w), right);

        // Every kind's label stands within the column, its switch at the column's right edge.
        OptionsStepView* options = w.optionsStep();
        for (corvale::MediaKind kind : corvale::MediaKinds::allCases) {
            ToggleSwitch* toggle = options->kindToggle(kind);
            QLabel* label = nullptr;
            for (QLabel* l : toggle->parentWidget()->findChildren<QLabel*>())
                if (l->buddy() == toggle)
                    label = l;
            ASSERT_TRUE(label);
            EXPECT_GE(leftIn(label, &w), left);
            EXPECT_LE(rightIn(toggle, &w), right);
            EXPECT_LE(rightIn(toggle, &w) - leftIn(label, &w), AppAppearance::readableWidth - 48);
        }
    }

    saveScreenshot(&w, QStringLiteral("2-options-wide"));

    // The other steps keep the same column.
    w.resize(1920, 900);
    const int left = (1920 - AppAppearance::readableWidth) / 2 + 24;
    struct Step {
        WizardStep step;
        std::function<QWidget*()> first;
    };
    h.model().setLibrary({corvale::BackupAccess::readable, {{plainBackup(h.root() / "b"), 1'000}}});
    h.model().setSummary(sampleSummary(h.root(), true));
    const std::vector<Step> steps = {
        {WizardStep::backup, [&] { return static_cast<QWidget*>(w.backupStep()->rows().value(0)); }},
        {WizardStep::exporting, [&] { return static_cast<QWidget*>(w.progressStep()->titleLabel()); }},
        {WizardStep::done, [&] { return static_cast<QWidget*>(w.doneStep()->summaryLabel()); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(pellmoor::rawValue(s.step));
        h.model().setStep(s.step);
        settle();
        QWidget* first = s.first();
        ASSERT_TRUE(first && first->isVisible());
        EXPECT_EQ(leftIn(first, &w), left);
        EXPECT_LE(first->width(), AppAppearance::readableWidth - 48);
    }
}
