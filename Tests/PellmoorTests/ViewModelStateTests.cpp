/*
 * Checks the view model's resting state and its change signals, together with the small helpers
 * around it: step numbers, password accounts, transcript labels, settings links and scoped folder
 * access. The signal tests share one rule: a setter notifies when the value really changes and
 * stays silent otherwise. The helper tests use fakes that record what was tried, started or
 * stopped, and compare those records with the expected calls.
 */
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include "Controller/FinderSupport.hpp"
#include "Controller/L10n.hpp"
#include "Controller/PlatformTexts.hpp"
#include "Controller/ScopedAccess.hpp"
#include "Fakes.hpp"

using namespace pellmoor;
using namespace pellmoor::testing;

// Raw values start at 1 with backup and end at 4 with done. The neighbours 0 and 5, and a negative
// number, must give no step instead of being cast to one.
TEST(WizardStepTests, RawValues) {
    EXPECT_EQ(wizardStepFromRawValue(0), std::nullopt);
    EXPECT_EQ(wizardStepFromRawValue(5), std::nullopt);
    EXPECT_EQ(wizardStepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(wizardStepFromRawValue(1), WizardStep::backup);
    EXPECT_EQ(wizardStepFromRawValue(3), WizardStep::exporting);
    EXPECT_EQ(rawValue(WizardStep::done), 4);
}

TEST(ViewModelStateTests, InitialState) {
    Harness h;
    auto& model = h.make();
    EXPECT_EQ(model.step(), WizardStep::backup);
    // Before a first refresh the library counts as missing and empty, and no refresh is running.
    EXPECT_EQ(model.library().access, corvale::BackupAccess::missing);
    EXPECT_TRUE(model.library().backups.empty());
    EXPECT_EQ(model.includedKinds().size(), 5u);
    EXPECT_TRUE(model.exportTranscripts());
    EXPECT_TRUE(model.backupPassword().isEmpty());
    EXPECT_FALSE(model.destinationURL());
    EXPECT_FALSE(model.backupURL());
    EXPECT_FALSE(model.backupInfo());
    EXPECT_FALSE(model.selectedBackupID());
    EXPECT_FALSE(model.availableBytes());
    EXPECT_FALSE(model.isRefreshingLibrary() || model.isInspecting() || model.isScanning() ||
                 model.isExporting() || model.isUnlocking() || model.isCancellingUnlock() ||
                 model.hasStoredPassword() || model.rememberBackupPassword() || model.focusBackupPassword() ||
                 model.dropTargeted());
    EXPECT_FALSE(model.currentPassword());
    EXPECT_FALSE(model.canContinueFromBackup());
    EXPECT_FALSE(model.canExport());
    EXPECT_FALSE(model.startExportHint());
    // Creating the view model reads the preferences but writes nothing.
    EXPECT_FALSE(std::filesystem::exists(h.preferencesFile()));
}

// Every observed property: writing its own value again notifies nobody.
TEST(ViewModelStateTests, RewritingAnyValueIsSilent) {
    Harness h;
    auto& model = h.make();
    const QMetaObject* meta = model.metaObject();
    int checked = 0;
    // Starting at propertyOffset leaves out what QObject itself declares, such as objectName.
    // Going through the meta object means that a newly added property is tested without a line of
    // its own here.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isWritable())
            continue;
        QSignalSpy spy(&model, property.notifySignal());
        // Both signals are watched, since a needless general changed signal would be as wrong as a
        // needless signal of the property itself.
        QSignalSpy any(&model, &ExportViewModel::changed);
        // QMetaProperty::write returns false when the value cannot be written, and a write that
        // never took place would otherwise pass as a silent one.
        ASSERT_TRUE(property.write(&model, property.read(&model))) << property.name();
        EXPECT_EQ(spy.count(), 0) << property.name();
        EXPECT_EQ(any.count(), 0) << property.name();
        ++checked;
    }
    // Keeps the loop from passing without having tested anything. The number has to be adjusted
    // when a writable property is added or removed.
    EXPECT_EQ(checked, 27);
}

TEST(ViewModelStateTests, ChangesNotifyOnce) {
    Harness h;
    auto& model = h.make();
    QSignalSpy step(&model, &ExportViewModel::stepChanged);
    model.setStep(WizardStep::options);
    model.setStep(WizardStep::options);
    EXPECT_EQ(step.count(), 1);

    QSignalSpy message(&model, &ExportViewModel::errorMessageChanged);
    model.setErrorMessage(QString("a"));
    model.setErrorMessage(QString("a"));
    model.setErrorMessage(std::nullopt);
    model.setErrorMessage(std::nullopt);
    // Of the four writes two change the value: from none to "a", and from "a" back to none.
    EXPECT_EQ(message.count(), 2);

    QSignalSpy kinds(&model, &ExportViewModel::includedKindsChanged);
    model.setKindIncluded(corvale::MediaKind::photos, true); // already in
    model.setKindIncluded(corvale::MediaKind::photos, false);
    EXPECT_EQ(kinds.count(), 1);

    QSignalSpy info(&model, &ExportViewModel::backupInfoChanged);
    corvale::BackupInfo a;
    a.url = "/x";
    model.setBackupInfo(a);
    model.setBackupInfo(a);
    // Canonically equivalent names are the same value.
    a.deviceName = "Jos\xC3\xA9";
    model.setBackupInfo(a);
    a.deviceName = "Jose\xCC\x81";
    model.setBackupInfo(a);
    // The first info and the new name count, which makes 2. The repeated info does not, nor does
    // the e with a combining accent, whose bytes differ from the single character but whose text
    // is equal.
    EXPECT_EQ(info.count(), 2);
}

TEST(ViewModelStateTests, PasswordAccountRule) {
    struct Case {
        std::optional<std::string> uniqueIdentifier;
        QString account;
    };
    // An empty identifier is treated like a missing one, and the backup's path takes its place.
    // Otherwise all backups with an empty identifier would share one account.
    const Case cases[] = {
        {"00008030-ABCDEF", "00008030-ABCDEF"},
        {"", "/backups/device"},
        {std::nullopt, "/backups/device"},
    };
    for (const auto& c : cases) {
        corvale::BackupInfo info;
        info.url = "/backups/device";
        info.uniqueIdentifier = c.uniqueIdentifier;
        EXPECT_EQ(ExportViewModel::passwordAccount(info), c.account);
    }
}

TEST(ViewModelStateTests, TypedPasswordIsUsedExactlyAsTyped) {
    Harness h;
    auto& model = h.make();
    const auto folder = h.folder("enc");
    h.knowBackup(folder, true);
    h.adopt(folder);
    EXPECT_FALSE(model.canContinueFromBackup());
    // Blanks, tabs and line ends can be part of a password, so even three blanks are passed on and
    // open Continue.
    for (const QString& typed : {QString(" secret "), QString("   "), QString("\tx\n")}) {
        model.setBackupPassword(typed);
        EXPECT_EQ(model.currentPassword(), typed);
        EXPECT_TRUE(model.canContinueFromBackup());
    }
    model.setBackupPassword(QString());
    // Nothing is stored and no scan has used a password yet, so an empty field means that there is
    // none at all.
    EXPECT_FALSE(model.currentPassword());
}

TEST(L10nTests, TranscriptLabelsByLocale) {
    const TranscriptStyleBridge portuguese{"Você", "Desconhecido", "pt-BR"};
    const TranscriptStyleBridge english{"You", "Unknown", "en"};
    // The language alone decides: pt_PT and plain pt get the same labels as pt_BR, with pt-BR as
    // the language code.
    for (const char* name : {"pt_BR", "pt_PT", "pt"})
        EXPECT_EQ(L10n::transcriptStyle(name), portuguese) << name;
    // Other languages fall back to English. So does "PT_br", because the language part is compared
    // with its case.
    for (const char* name : {"en_GB", "de_DE", "fr", "PT_br"})
        EXPECT_EQ(L10n::transcriptStyle(name), english) << name;
    const auto style = portuguese.toTranscriptStyle();
    EXPECT_EQ(style.youLabel, "Você");
    EXPECT_EQ(style.unknownSenderLabel, "Desconhecido");
    EXPECT_EQ(style.languageCode, "pt-BR");
}

TEST(FinderSupportTests, SecondLinkOnlyWhenTheFirstFails) {
    const QString first = FinderSupport::fullDiskAccessLinks[0];
    const QString second = FinderSupport::fullDiskAccessLinks[1];
    struct Case {
        std::vector<QString> opening;
        std::vector<QString> tried;
    };
    // The links are tried in order up to the first that opens. If only the second opens, both
    // appear in the record; if the first opens, the second is not touched.
    const Case cases[] = {
        {{first}, {first}},
        {{second}, {first, second}},
        {{}, {first, second}}, // neither opens: nothing is shown
    };
    for (const auto& c : cases) {
        auto workspace = std::make_shared<FakeWorkspace>();
        workspace->openingLinks = c.opening;
        bool finished = false;
        FinderSupport::openFirstLink(workspace, FinderSupport::fullDiskAccessLinks, [&] { finished = true; });
        // The callback has to come in the third case too, where no link opens, or a caller would
        // wait for ever.
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(workspace->links, c.tried);
    }
}

// Only macOS has the settings page; elsewhere no opener ever sees its address (one that does not know it may
// start a web browser for it).
TEST(FinderSupportTests, OnlyTheMacOSBuildTriesTheSettingsLinks) {
    auto workspace = std::make_shared<FakeWorkspace>();
    bool finished = false;
    FinderSupport::openFullDiskAccessSettings(workspace, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    if (builtForMacOS) {
        // The fake takes the first link, so the second must not follow it.
        EXPECT_EQ(workspace->links, std::vector<QString>{FinderSupport::fullDiskAccessLinks[0]});
    } else {
        EXPECT_TRUE(workspace->links.empty());
    }
}

TEST(ScopedAccessTests, EachObjectEndsOnlyItsOwnAccess) {
    auto bookmarks = std::make_shared<FakeBookmarks>();
    // Two objects on the same folder start two accesses, and each destructor stops one. Ending the
    // first must not take the folder away from the second.
    auto first = std::make_unique<ScopedAccess>(bookmarks, "/f");
    auto second = std::make_unique<ScopedAccess>(bookmarks, "/f");
    EXPECT_EQ(bookmarks->started.size(), 2u);
    first.reset();
    EXPECT_EQ(bookmarks->stopped.size(), 1u);
    second.reset();
    EXPECT_EQ(bookmarks->stopped.size(), 2u);

    bookmarks->grantsAccess = false;
    { ScopedAccess refused(bookmarks, "/g"); }
    EXPECT_EQ(bookmarks->stopped.size(), 2u); // no access was held, so none is ended

    // The Linux form holds nothing.
    NoBookmarkService none;
    // With startAccess refusing, a ScopedAccess over this service has nothing to end. No bookmark
    // is made either, and bytes given to it lead to no folder.
    EXPECT_FALSE(none.startAccess("/f"));
    EXPECT_FALSE(none.makeBookmark("/f"));
    EXPECT_FALSE(none.resolveBookmark({1, 2, 3}));
}
