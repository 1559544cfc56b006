// The options step and the destination bar: the backup's rows and their missing values, the kind
// toggles with the size to copy and the gate, the free-space verdict and the shortened path.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "ViewTestSupport.hpp"
#include "Views/DestinationBar.hpp"
#include "Views/FormSection.hpp"
#include "Views/OptionsStepView.hpp"
#include "Views/PathLabel.hpp"
#include "Views/ToggleSwitch.hpp"
#include "Views/ViewFormatting.hpp"

using namespace viewtests;
using corvale::MediaKind;
using pellmoor::WizardStep;

namespace {

QString rowValue(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

TEST(ViewFormattingTests, CountsAndSizes) {
    // A default-constructed QLocale copies the current default. Both locale changes below are
    // process-wide, so this copy is put back at the end. The checks in between are EXPECTs, so a
    // failed one still reaches that last line.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units are decimal. KB is whole, MB has up to one decimal and GB up to two, without trailing
    // zeros. The pair 999'499 and 999'500 marks the change of unit: the second would round to 1000
    // KB, so it becomes 1 MB. 1'250'000 rounds up to 1.3 MB.
    const std::vector<Case> cases = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'250'000, "1.3 MB"},
        {2'000'000, "2 MB"},
        {8'790'000'000, "8.79 GB"},
        {412'000'000'000, "412 GB"},
        {1'500'000'000'000, "1.5 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewFormatting::sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    EXPECT_EQ(ViewFormatting::countText(1234), QStringLiteral("1,234"));
    EXPECT_EQ(ViewFormatting::pairText(4840, 8'790'000'000), QStringLiteral("4,840 · 8.79 GB"));
    // The same calls now have to give the Brazilian separators, so the formatter must read the
    // default locale on each call and not keep an earlier one.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(ViewFormatting::sizeText(1'250'000), QStringLiteral("1,3 MB"));
    EXPECT_EQ(ViewFormatting::countText(1234), QStringLiteral("1.234"));
    QLocale::setDefault(saved);
}

TEST(OptionsStepTests, BackupRowsAndTheirMissingValues) {
    Harness h;
    h.show();
    OptionsStepView* options = h.window->optionsStep();
    // The step is set directly on the model, so no scan has to run and each piece of data can be
    // given or withheld by hand.
    h.model().setStep(WizardStep::options);

    // Nothing known: the section is left out.
    h.model().setBackupInfo(std::nullopt);
    settle();
    EXPECT_EQ(options->backupSection()->rowCount(), 0);

    corvale::BackupInfo info = plainBackup("/b/1");
    // Both optional values are removed. An absent device name falls back to "iPhone" and an absent
    // date to "Unknown", yet both rows stay. Without a scan these two are the whole section, hence
    // the row count of 2.
    info.deviceName.reset();
    info.backupDate.reset();
    h.model().setBackupInfo(info);
    settle();
    EXPECT_EQ(options->backupSection()->rowCount(), 2);
    EXPECT_EQ(rowValue(options, "device"), QStringLiteral("iPhone"));
    EXPECT_EQ(rowValue(options, "backedUp"), QStringLiteral("Unknown"));
    // An empty name is not an absent one: it is shown as it is and does not get the "iPhone"
    // fallback.
    info.deviceName = "";
    h.model().setBackupInfo(info);
    settle();
    EXPECT_EQ(rowValue(options, "device"), QString());

    // A scan with chats and no media: zero spelled out, and the note.
    corvale::ScanResult chatsOnly;
    // Only the chat count is set, so no kind has statistics and the media row must still spell out
    // both zeros.
    chatsOnly.chatCount = 1234;
    h.model().setScanResult(chatsOnly);
    settle();
    EXPECT_EQ(rowValue(options, "chats"), ViewFormatting::countText(1234));
    EXPECT_EQ(rowValue(options, "media"), QStringLiteral("0 · Zero KB"));
    EXPECT_TRUE(
        showsText(options, QStringLiteral("No chats or media for WhatsApp were found in this backup.")));
    // isVisibleTo asks whether the text would show if the options view did. The answer then
    // concerns the text's own state and not that of the view's parents.
    for (MediaKind kind : corvale::MediaKinds::allCases)
        EXPECT_FALSE(options->kindPairText(kind)->isVisibleTo(options));

    h.model().setScanResult(sampleScan());
    settle();
    EXPECT_FALSE(
        showsText(options, QStringLiteral("No chats or media for WhatsApp were found in this backup.")));
    // A kind without files keeps its toggle and loses only its pair text.
    EXPECT_TRUE(options->kindPairText(MediaKind::photos)->isVisibleTo(options));
    // sampleScan has no entry for stickers, which makes it the kind without files here. Photos and
    // voice notes do have entries.
    EXPECT_FALSE(options->kindPairText(MediaKind::stickers)->isVisibleTo(options));
    EXPECT_TRUE(options->kindToggle(MediaKind::stickers)->isVisibleTo(options));
    EXPECT_EQ(options->kindPairText(MediaKind::voiceNotes)->text(),
              ViewFormatting::pairText(1045, 312'400'000));
}

TEST(OptionsStepTests, KindTogglesChangeTheSizeToCopyAndTheGate) {
    Harness h;
    h.show();
    corvale::ScanResult scan;
    // The two kinds add up to the totals set below: 10 + 2 = 12 files and 6 + 3 = 9 GB. Later
    // expectations subtract from these sums, so the numbers must be changed together.
    scan.statsByKind[MediaKind::photos] = {10, 6'000'000'000};
    scan.statsByKind[MediaKind::videos] = {2, 3'000'000'000};
    scan.mediaFileCount = 12;
    scan.totalBytes = 9'000'000'000;
    // The fake's free-space answer is in place before the scan leads to the options step. Seven
    // gigabytes lie between the videos alone (3) and everything together (9), so one toggle is
    // enough to turn the verdict.
    h.core().onFreeSpace = [](const auto&) { return std::int64_t{7'000'000'000}; };
    h.scanTo(h.fakes.folder("plain"), scan);
    ASSERT_EQ(h.model().step(), WizardStep::options);
    ASSERT_TRUE(waitFor([&] { return h.model().availableBytes().has_value(); }));
    settle();
    OptionsStepView* options = h.window->optionsStep();
    DestinationBar* bar = h.window->destinationBar();
    for (MediaKind kind : corvale::MediaKinds::allCases)
        EXPECT_TRUE(options->kindToggle(kind)->isChecked());
    EXPECT_TRUE(options->transcriptsToggle()->isChecked());

    // Nine gigabytes do not fit in seven: the verdict, and Start Export stays off.
    EXPECT_EQ(bar->willCopyLabel()->text(), ViewFormatting::pairText(12, 9'000'000'000));
    EXPECT_EQ(bar->freeSpaceLabel()->text(), ViewFormatting::sizeText(7'000'000'000));
    EXPECT_EQ(bar->verdictLabel()->text(), QStringLiteral("Not enough — choose another disk"));
    // value(1) gives a null pointer when there is no second footer button, so the ASSERT below
    // stops the test before the pointer is used.
    QPushButton* start = h.window->footerButtons().value(1);
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->isEnabled());
    saveScreenshot(h.window.get(), QStringLiteral("options-not-enough"));

    // Without the photos the rest fits.
    QTest::mouseClick(options->kindToggle(MediaKind::photos), Qt::LeftButton);
    settle();
    EXPECT_EQ(h.model().includedKinds().count(MediaKind::photos), 0u);
    EXPECT_EQ(bar->willCopyLabel()->text(), ViewFormatting::pairText(2, 3'000'000'000));
    EXPECT_EQ(bar->verdictLabel()->text(), QStringLiteral("Enough"));
    EXPECT_TRUE(start->isEnabled());

    // Every kind off: a zero count, and no export.
    for (MediaKind kind : corvale::MediaKinds::allCases)
        if (options->kindToggle(kind)->isChecked())
            options->kindToggle(kind)->click();
    settle();
    EXPECT_TRUE(h.model().includedKinds().empty());
    EXPECT_EQ(bar->willCopyLabel()->text(), QStringLiteral("0 · Zero KB"));
    // Zero bytes would fit on the disk, so the button is off here because nothing is included and
    // not for lack of space.
    EXPECT_FALSE(start->isEnabled());

    options->transcriptsToggle()->click();
    EXPECT_FALSE(h.model().exportTranscripts());
}

TEST(OptionsStepTests, DestinationBarLeavesOutWhatIsNotKnown) {
    Harness h;
    h.show();
    DestinationBar* bar = h.window->destinationBar();
    h.model().setStep(WizardStep::options);
    // show() waits until start-up has filled in a destination, so it has to be taken away again to
    // reach the state with only a hint.
    h.model().setDestinationURL(std::nullopt);
    h.model().setScanResult(sampleScan());
    settle();
    EXPECT_TRUE(bar->hintLabel()->isVisible());
    EXPECT_FALSE(bar->saveToRow()->isVisible());
    EXPECT_FALSE(bar->amountsRow()->isVisible());

    // A destination without a free-space figure: the amount, no free space and no verdict.
    h.model().setDestinationURL(std::filesystem::path("/media/ana/Archive"));
    // This clears any figure that start-up left behind, so the bar knows the destination but not
    // its free space.
    h.model().setAvailableBytes(std::nullopt);
    settle();
    EXPECT_FALSE(bar->hintLabel()->isVisible());
    EXPECT_EQ(bar->pathLabel()->path(), QStringLiteral("/media/ana/Archive"));
    EXPECT_TRUE(bar->amountsRow()->isVisible());
    EXPECT_FALSE(bar->freeSpaceRow()->isVisible());

    // Before any scan: no amount even with a destination.
    h.model().setScanResult(std::nullopt);
    settle();
    EXPECT_FALSE(bar->amountsRow()->isVisible());

    // The folder button asks for a folder.
    h.fakes.pickers->answers.push_back(h.fakes.folder("picked"));
    bar->chooseButton()->click();
    ASSERT_TRUE(waitFor([&] { return h.model().destinationURL() == h.fakes.folder("picked"); }));
    EXPECT_EQ(h.fakes.pickers->requests.size(), 1u);
}

// The label is tested alone, without a window or a harness, so its width is exactly what resize()
// sets.
TEST(OptionsStepTests, ALongPathTakesTwoLinesAndIsShortenedInTheMiddle) {
    PathLabel label;
    label.resize(200, 40);
    const QString shortPath = QStringLiteral("/home/ana");
    label.setPath(shortPath);
    EXPECT_EQ(label.displayedLines(), QStringList{shortPath});

    const QString path = QStringLiteral("/home/ana/Documents/Exports/WhatsApp/2026/December/Family/"
                                        "Grandma and the cousins/very last folder");
    label.setPath(path);
    const QStringList lines = label.displayedLines();
    // This is an ASSERT because the lines are indexed below, and a shorter list would be read out
    // of range.
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics fm(label.font());
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), 200) << line.toStdString();
    // The first line must be an untouched start of the path. The second is an ellipsis plus an
    // untouched end, and mid(1) drops the ellipsis before comparing. Together they prove that only
    // the middle is missing, so the last folder stays readable.
    EXPECT_TRUE(path.startsWith(lines[0]));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("…")));
    EXPECT_TRUE(path.endsWith(lines[1].mid(1)));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("very last folder")));
    EXPECT_EQ(label.toolTip(), path);

    // Wide enough for two lines: nothing is cut.
    label.resize(520, 40);
    const QStringList two = label.displayedLines();
    ASSERT_EQ(two.size(), 2);
    // Joining the lines without a separator must give back the path exactly, so the line break
    // neither drops nor adds a character.
    EXPECT_EQ(two.join(QString()), path);
}
