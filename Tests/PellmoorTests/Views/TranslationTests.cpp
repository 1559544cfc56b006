// The window in Brazilian Portuguese: the translation loads for a Portuguese locale, English is the key
// and the fallback.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Archive/ChatArchiveStrings.hpp"
#include "Controller/ErrorTexts.hpp"
#include "Controller/L10n.hpp"
#include "Model/CorvaleError.hpp"
#include "ViewTestSupport.hpp"
#include "Views/BackupStepView.hpp"
#include "Views/ContentView.hpp"
#include "Views/DoneStepView.hpp"
#include "Views/EncryptedBackupCard.hpp"
#include "Views/LorewickApp.hpp"
#include "Views/OptionsStepView.hpp"
#include "Views/ProgressStepView.hpp"

using namespace viewtests;
using corvale::CorvaleError;

namespace {

// Builds the window through the application, so its translation is the one a user of the locale gets, and
// lets its start-up (listing, remembered and default locations) end before a test arranges a scene.
struct LocalisedWindow {
    explicit LocalisedWindow(const QLocale& locale)
        : saved(QLocale()), app(h.fakes.services(), h.fakes.preferencesFile(), locale) {
        app.show();
        auto& model = app.window().model();
        waitFor([&] {
            return h.core().calls(h.core().diagnoseCalls) > 0 && !model.isRefreshingLibrary() &&
                   model.destinationURL().has_value() && !model.isReadingFreeSpace();
        });
        settle();
    }
    ~LocalisedWindow() { QLocale::setDefault(saved); }
    Harness h;
    QLocale saved;
    LorewickApp app;
};

/// The texts shown that are still a key of the translation: English that has a Portuguese wording.
QStringList untranslated(QWidget* root) {
    QStringList left;
    for (const QString& text : visibleTexts(root))
        if (QCoreApplication::translate("Pellmoor", text.toUtf8().constData()) != text)
            left << text;
    return left;
}

} // namespace

TEST(TranslationTests, PortugueseLocalesGetTheBrazilianTexts) {
    for (const QLocale& locale :
         {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::Portuguese, QLocale::Portugal)}) {
        SCOPED_TRACE(locale.name().toStdString());
        LocalisedWindow w(locale);
        EXPECT_EQ(QCoreApplication::translate("Pellmoor", "Continue"), QStringLiteral("Continuar"));
        EXPECT_EQ(w.app.window().captionLabel()->text(), QStringLiteral("Passo 1 de 3 — Escolha um backup"));
        EXPECT_TRUE(showsText(&w.app.window(), QStringLiteral("Escolher outra pasta…")));
        // The product name is not translated.
        EXPECT_TRUE(showsText(&w.app.window(), QStringLiteral("Lorewick")));
        // Qt's own texts (the folder dialog's buttons) come from the system's Qt translations.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    }
    // Gone with the application: English again.
    EXPECT_EQ(QCoreApplication::translate("Pellmoor", "Continue"), QStringLiteral("Continue"));
}

TEST(TranslationTests, OtherLocalesKeepTheEnglishKeys) {
    LocalisedWindow w(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QCoreApplication::translate("Pellmoor", "Continue"), QStringLiteral("Continue"));
    EXPECT_EQ(w.app.window().captionLabel()->text(), QStringLiteral("Step 1 of 3 — Choose a backup"));
}

// Every error case in its own Portuguese words, keyed by the case; payloads go in as they are.
TEST(TranslationTests, EveryErrorReadsInPortuguese) {
    struct Case {
        CorvaleError error;
        QStringList payloads;
        QString description; // when the case's wording is checked word for word
    };
    const std::vector<Case> cases = {
        {CorvaleError::backupNotFound("/Backups/caf\xE9"),
         {QStringLiteral("/Backups/caf\uFFFD")},
         QStringLiteral("A pasta de backup “/Backups/caf\uFFFD” não existe.")},
        {CorvaleError::notABackup("/x"), {}, QStringLiteral("Esta pasta não é um backup do iPhone.")},
        {CorvaleError::missingManifestPlist(), {}, QStringLiteral("Esta pasta não é um backup do iPhone.")},
        {CorvaleError::missingManifestDB(), {}, QStringLiteral("Esta pasta não é um backup do iPhone.")},
        {CorvaleError::multipleDeviceBackups({"a", "b"}), {}, {}},
        {CorvaleError::manifestDecryptFailed("first page"), {QStringLiteral("first page")}, {}},
        {CorvaleError::databaseOpenFailed("manifest", "/tmp/M.db", "unable to open"),
         {QStringLiteral("(manifest)"), QStringLiteral("unable to open"), QStringLiteral("[/tmp/M.db]")},
         {}},
        {CorvaleError::invalidDatabase("no such table"), {QStringLiteral("no such table")}, {}},
        {CorvaleError::chatStorageUnreadable("missing"), {QStringLiteral("missing")}, {}},
        {CorvaleError::destinationNotWritable("/media/x"), {QStringLiteral("“/media/x”")}, {}},
        {CorvaleError::encryptedBackup(), {QStringLiteral("Lorewick")}, {}},
        {CorvaleError::needsBackupPassword(), {QStringLiteral("Lorewick")}, {}},
        {CorvaleError::wrongBackupPassword(), {}, QStringLiteral("Essa senha do backup não está correta.")},
        {CorvaleError::cancelled(), {}, QStringLiteral("A exportação foi cancelada.")},
    };
    std::vector<pellmoor::ErrorTexts::Texts> inEnglish;
    for (const Case& c : cases)
        inEnglish.push_back(pellmoor::ErrorTexts::of(c.error));
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.error.errorDescription());
        const auto texts = pellmoor::ErrorTexts::of(c.error);
        EXPECT_NE(texts.description, inEnglish[i].description);
        if (!c.description.isEmpty())
            EXPECT_EQ(texts.description, c.description);
        const QString both = texts.description + texts.suggestion.value_or(QString());
        for (const QString& payload : c.payloads)
            EXPECT_TRUE(both.contains(payload)) << payload.toStdString();
        ASSERT_EQ(texts.suggestion.has_value(), inEnglish[i].suggestion.has_value());
        if (texts.suggestion)
            EXPECT_NE(*texts.suggestion, *inEnglish[i].suggestion);
    }
    // The core's own message is the whole description.
    EXPECT_EQ(pellmoor::ErrorTexts::of(CorvaleError::ioFailure("AES operation failed.")).description,
              QStringLiteral("AES operation failed."));
}

// The Portuguese window after a wrong password: the card's message, its hint and everything around it.
TEST(TranslationTests, TheWindowAfterAWrongPasswordIsPortuguese) {
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto& model = w.app.window().model();
    const auto folder = w.h.fakes.folder("locked");
    w.h.fakes.knowBackup(folder, true, "UDID");
    w.h.core().onScan = [](const auto&, const auto&, const auto&) -> corvale::ScanResult {
        throw CorvaleError::wrongBackupPassword();
    };
    w.h.run([&](auto done) { model.setBackup(folder, std::nullopt, done); });
    model.setBackupPassword(QStringLiteral("errada"));
    ASSERT_TRUE(w.h.run([&](auto done) { model.continueToOptions(done); }));
    settle();
    EncryptedBackupCard* card = w.app.window().backupStep()->passwordCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("Essa senha do backup não está correta."));
    EXPECT_EQ(card->suggestionLabel()->text(),
              QStringLiteral("Tente de novo. É a senha da opção Criptografar backup local do Finder, não o "
                             "código de acesso do iPhone."));
    EXPECT_EQ(untranslated(&w.app.window()), QStringList{});
    saveScreenshot(&w.app.window(), QStringLiteral("pt_BR-1-wrong-password"));

    // A folder that is no backup, chosen in the picker: the alert says so in Portuguese too.
    w.h.fakes.pickers->answers.push_back(w.h.fakes.folder("Documentos"));
    w.h.run([&](auto done) { model.chooseBackup(done); });
    settle();
    ASSERT_TRUE(w.app.window().alert() && w.app.window().alert()->isVisible());
    EXPECT_EQ(w.app.window().alert()->text(), QStringLiteral("Algo deu errado"));
    EXPECT_TRUE(w.app.window().alert()->informativeText().startsWith(
        QStringLiteral("Esta pasta não é um backup do iPhone.\n\nEscolha a pasta do dispositivo")));
    saveScreenshot(&w.app.window(), QStringLiteral("pt_BR-1-not-a-backup"));
}

// The time left, the archive step, the backup date and the media kinds in the window's words, which are the
// Chat Archive's words for the same things.
TEST(TranslationTests, TheOtherTextsSpeakPortugueseAndTheArchivesWords) {
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(pellmoor::L10n::timeLeft(180), QStringLiteral("Cerca de 3 minutos restantes"));
    EXPECT_EQ(pellmoor::L10n::timeLeft(3), QStringLiteral("Cerca de 3 segundos restantes"));
    EXPECT_EQ(pellmoor::L10n::timeLeft(3600), QStringLiteral("Cerca de 1 hora restante"));

    const auto& archive = corvale::ChatArchiveStrings::brazilianPortuguese();
    const QString title = QString::fromStdString(archive.title);
    using Phase = corvale::ExportProgress::Phase;
    EXPECT_EQ(ProgressStepView::fileLine({Phase::writingTranscripts, "Chat Archive", 9, 10}), title);
    EXPECT_EQ(ProgressStepView::fileLine({Phase::writingTranscripts, "Família", 8, 10}),
              QStringLiteral("Família"));
    for (corvale::MediaKind kind : corvale::MediaKinds::allCases)
        EXPECT_TRUE(
            OptionsStepView::localizedKind(kind).startsWith(QString::fromStdString(archive.mediaLabel(kind))))
            << OptionsStepView::localizedKind(kind).toStdString();
    corvale::ExportSummary summary;
    summary.unresolvedArchiveLinkCount = 2;
    EXPECT_TRUE(
        DoneStepView::summaryLine(summary).endsWith(QStringLiteral(" · 2 links sem arquivo de mídia")));

    // The backup date and the unknown sender have keys of their own.
    auto& model = w.app.window().model();
    auto info = plainBackup("/home/ana/Backup/00008110-001A");
    info.backupDate.reset();
    model.setBackupInfo(info);
    model.setScanResult(sampleScan());
    model.setStep(pellmoor::WizardStep::options);
    settle();
    EXPECT_TRUE(showsText(w.app.window().optionsStep(), QStringLiteral("Data desconhecida")));
    EXPECT_EQ(pellmoor::L10n::transcriptStyle().unknown, QStringLiteral("Desconhecido"));
    EXPECT_EQ(untranslated(&w.app.window()), QStringList{});
}

TEST(Screenshots, TheWindowInPortuguese) {
    const QLocale saved;
    for (int scene = 0; scene < 6; ++scene) {
        LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
        auto& m = w.app.window().model();
        const std::filesystem::path root = "/home/ana/Library/Application Support/MobileSync/Backup";
        corvale::BackupLibrarySnapshot library{corvale::BackupAccess::readable,
                                               {{plainBackup(root / "00008110-001A"), 64'800'000'000},
                                                {encryptedBackup(root / "00008120-77BC"), 128'300'000'000}}};
        const std::filesystem::path destination = "/home/ana/Documentos/Exportação do WhatsApp";
        QString name;
        if (scene == 0) {
            m.setLibrary(library);
            const auto info = encryptedBackup(root / "00008120-77BC");
            m.setBackupURL(info.url);
            m.setBackupInfo(info);
            m.setSelectedBackupID(info.url.string());
            name = QStringLiteral("pt_BR-1-backup");
        } else if (scene == 1) {
            m.setLibrary({corvale::BackupAccess::denied, {}});
            name = QStringLiteral("pt_BR-1-denied");
        } else if (scene == 2) {
            m.setLibrary(library);
            m.setBackupInfo(plainBackup(root / "00008110-001A"));
            m.setScanResult(sampleScan());
            m.setDestinationURL(destination);
            m.setAvailableBytes(412'000'000'000);
            m.setStep(pellmoor::WizardStep::options);
            name = QStringLiteral("pt_BR-2-options");
        } else if (scene == 3 || scene == 4) {
            m.setBackupInfo(plainBackup(root / "00008110-001A"));
            m.setDestinationURL(destination);
            // The fake clock has run since the export started, so the time left shows.
            m.setExportStartedAt(corvale::Date{1'700'000'000});
            m.setProgress(scene == 3
                              ? corvale::ExportProgress{corvale::ExportProgress::Phase::copyingMedia,
                                                        "2024-03-09 18.22.41 IMG_4411.HEIC", 1'234, 4'840}
                              : corvale::ExportProgress{corvale::ExportProgress::Phase::writingTranscripts,
                                                        "Chat Archive", 4'839, 4'840});
            m.setStep(pellmoor::WizardStep::exporting);
            name = scene == 3 ? QStringLiteral("pt_BR-3-exporting") : QStringLiteral("pt_BR-3-archive");
        } else {
            m.setDestinationURL(destination);
            auto summary = sampleSummary(destination, true);
            summary.unresolvedArchiveLinkCount = 3;
            m.setSummary(summary);
            m.setStep(pellmoor::WizardStep::done);
            name = QStringLiteral("pt_BR-4-done");
        }
        settle();
        EXPECT_EQ(untranslated(&w.app.window()), QStringList{}) << name.toStdString();
        saveScreenshot(&w.app.window(), name);
    }
    QLocale::setDefault(saved);
}
