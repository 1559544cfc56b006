// The window in Brazilian Portuguese: the translation loads for a Portuguese locale, English is the key
// and the fallback.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Archive/ChatArchiveStrings.hpp"
#include "Backup/BackupKeyBag.hpp"
#include "Controller/ErrorTexts.hpp"
#include "Controller/L10n.hpp"
#include "Export/ExportFailures.hpp"
#include "Export/ExportLayout.hpp"
#include "Model/CorvaleError.hpp"
#include "Model/FailureMessages.hpp"
#include "TempDir.hpp"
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
    // The constructor waits until start-up is over: the app would otherwise still be filling in
    // its library and destination while a test sets its own, and could overwrite them.
    explicit LocalisedWindow(const QLocale& locale)
        : saved(QLocale()), app(h.fakes.services(), h.fakes.preferencesFile(), locale) {
        app.show();
        auto& model = app.window().model();
        // A diagnose call must have been counted first, because isRefreshingLibrary is false
        // before the listing starts as well as after it ends. The destination and free space
        // arrive separately, so each has its own condition.
        waitFor([&] {
            return h.core().calls(h.core().diagnoseCalls) > 0 && !model.isRefreshingLibrary() &&
                   model.destinationURL().has_value() && !model.isReadingFreeSpace();
        });
        // The conditions can turn true before the widgets have caught up, so the events still
        // queued are delivered too.
        settle();
    }
    // The default QLocale belongs to the whole process, so a test that left Portuguese behind
    // would change how later tests format and read texts. This body runs before the members are
    // destroyed, so saved is still valid here.
    ~LocalisedWindow() { QLocale::setDefault(saved); }
    // Declared first because app is built from its fakes; members are destroyed in reverse order,
    // so the fakes outlive the application that uses them.
    Harness h;
    // Must stay ahead of app: it takes the default locale as it was before the application was
    // constructed with the locale under test.
    QLocale saved;
    LorewickApp app;
};

/// The texts shown that are still a key of the translation: English that has a Portuguese wording.
QStringList untranslated(QWidget* root) {
    // translate returns its argument when it finds no entry. "Continue" comes back as "Continuar",
    // differs and is listed; "Continuar" is no key, comes back unchanged and is not. An English
    // text with no entry at all also comes back unchanged, so an empty list does not prove that
    // each text has a translation. Without a translation loaded the list is empty too.
    QStringList left;
    for (const QString& text : visibleTexts(root))
        if (QCoreApplication::translate("Pellmoor", text.toUtf8().constData()) != text)
            left << text;
    return left;
}

} // namespace

TEST(TranslationTests, PortugueseLocalesGetTheBrazilianTexts) {
    // Portugal is in the list because there is one Portuguese wording: pt_PT must get the same
    // Brazilian texts as pt_BR rather than fall back to English.
    for (const QLocale& locale :
         {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::Portuguese, QLocale::Portugal)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Built inside the loop, so each window and its translation are gone before the next
        // locale starts, and before the English check after the loop.
        LocalisedWindow w(locale);
        EXPECT_EQ(QCoreApplication::translate("Pellmoor", "Continue"), QStringLiteral("Continuar"));
        // The caption is read from the widget itself, which shows that the window was built with
        // the translation in place and not merely that the translation can be looked up.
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
    // German has no translation here, so lookups return the key and the window reads in English.
    LocalisedWindow w(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QCoreApplication::translate("Pellmoor", "Continue"), QStringLiteral("Continue"));
    EXPECT_EQ(w.app.window().captionLabel()->text(), QStringLiteral("Step 1 of 3 — Choose a backup"));
}

// Every error case in its own Portuguese words, keyed by the case; payloads go in as they are.
TEST(TranslationTests, EveryErrorReadsInPortuguese) {
    // One row of the table: an error, the pieces of it that must survive translation, and the
    // exact Portuguese description where that is checked.
    struct Case {
        CorvaleError error;
        // Each payload must appear in the description or the suggestion. Brackets and quotation
        // marks are part of some of them, so the punctuation around the value is checked as well.
        QStringList payloads;
        QString description; // when the case's wording is checked word for word
    };
    // The first path ends in the single byte 0xE9, which is not valid UTF-8 on its own. It has to
    // show as the replacement character U+FFFD, while the rest of the path stays readable. The
    // three errors about a missing or unsuitable manifest share one description on purpose.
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
    // The English texts have to be collected before the window exists. Its translation applies to
    // the whole process, so the same calls made afterwards return Portuguese and there would be
    // nothing to compare with.
    std::vector<pellmoor::ErrorTexts::Texts> inEnglish;
    for (const Case& c : cases)
        inEnglish.push_back(pellmoor::ErrorTexts::of(c.error));
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Names the row in a failure message by the core's own description, since the loop index
        // alone would say little.
        SCOPED_TRACE(c.error.errorDescription());
        const auto texts = pellmoor::ErrorTexts::of(c.error);
        // A description equal to the English one means that the lookup fell through to the key.
        EXPECT_NE(texts.description, inEnglish[i].description);
        // An empty description marks a row whose exact wording is left open; it still has to
        // differ from English and keep its payloads.
        if (!c.description.isEmpty())
            EXPECT_EQ(texts.description, c.description);
        // A payload may sit in either part, so the two are searched as one string; a missing
        // suggestion counts as empty.
        const QString both = texts.description + texts.suggestion.value_or(QString());
        for (const QString& payload : c.payloads)
            EXPECT_TRUE(both.contains(payload)) << payload.toStdString();
        // Fatal because the next check dereferences both optionals: if just one language had a
        // suggestion, reading the other would be undefined.
        ASSERT_EQ(texts.suggestion.has_value(), inEnglish[i].suggestion.has_value());
        if (texts.suggestion)
            EXPECT_NE(*texts.suggestion, *inEnglish[i].suggestion);
    }
    // The core's own message in the window's words; a text of SQLite or the system stays as it is.
    EXPECT_EQ(pellmoor::ErrorTexts::of(CorvaleError::ioFailure("AES operation failed.")).description,
              QStringLiteral("A operação AES falhou."));
    // SQLite's message matches no wording of the window, so it passes through unchanged even with
    // Portuguese loaded.
    EXPECT_EQ(
        pellmoor::ErrorTexts::of(CorvaleError::ioFailure("database disk image is malformed")).description,
        QStringLiteral("database disk image is malformed"));
}

// Every message template of the core has a Portuguese wording that keeps each of its placeholders, so no
// path or reason drops out; a template added to the core without one fails here.
TEST(TranslationTests, EveryCoreFailureMessageHasAPortugueseWording) {
    // Collects the markers %1 to %9 in a text. They are sorted because a translation may reorder
    // them: "%2 in %1" and "%1 in %2" both give %1, %2. Repeats are kept, so dropping one of two
    // uses of a marker is noticed as well. A two-digit marker such as %10 would be read as %1.
    const auto placeholders = [](const QString& text) {
        QStringList found;
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
                found << text.mid(i, 2);
        found.sort();
        return found;
    };
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Walks the core's own list, so a new template is covered without a change to this test.
    for (const corvale::FailureMessages::Template& entry : corvale::FailureMessages::all()) {
        SCOPED_TRACE(std::string(entry.name));
        const char* wording = pellmoor::ErrorTexts::wordingOf(entry.id);
        // Fatal, so that a template without a wording stops here and its null pointer is not used
        // as a translation key below.
        ASSERT_NE(wording, nullptr);
        const QString english = QString::fromUtf8(wording);
        // The English wording is itself the key of the translation, so changing it in the code
        // without changing the translation's source text makes this lookup return English.
        const QString portuguese = QCoreApplication::translate("Pellmoor", wording);
        EXPECT_NE(portuguese, english);
        EXPECT_EQ(placeholders(portuguese), placeholders(english)) << portuguese.toStdString();
    }
}

// Failures as the core reports them, read in the Portuguese window: the message in Portuguese, paths shown
// repaired, the core's reasons in Portuguese and the system's own words as they are.
TEST(TranslationTests, RealFailuresOfTheCoreReadInPortuguese) {
    namespace fs = std::filesystem;
    const corvale::testing::TempDir temp;
    const fs::path backup = temp / "Backup";
    // The lone byte 0xE9 is an accented letter in Latin-1 but not valid UTF-8. Linux accepts such
    // a folder name, so the test uses a real folder whose path cannot be shown exactly; the
    // expected texts have U+FFFD in its place.
    const fs::path destination = temp / "Caf\xE9";
    const fs::path contentRoot = destination / "messages";
    fs::create_directories(backup);
    fs::create_directories(contentRoot);
    // Put in for %1 in the expected texts, since the temporary path differs from run to run.
    const QString shownTemp = QString::fromStdString(temp.path().string());
    // Runs a call that must refuse and hands back its error as a value, so that the table below
    // can hold it. If nothing is thrown, the failure is recorded and a dummy error returned; a
    // fatal gtest assertion is not possible in a function that returns a value.
    const auto thrown = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const CorvaleError& error) {
            return error;
        }
        ADD_FAILURE() << "the core did not refuse";
        return CorvaleError::ioFailure("");
    };
    // Builds the exception the standard library would throw for a failed file operation, so that a
    // full disk or a denied access can be described without causing one.
    const auto failure = [](const fs::path& path, int code) {
        return fs::filesystem_error("open", path, std::error_code(code, std::generic_category()));
    };
    // A scan has no destination, a run has both places. Together with the path in the exception
    // this decides the wording: the same ENOSPC names the content root for a file below it and the
    // temporary folder for a file below that.
    const corvale::ExportFailures::Places scan{backup, std::nullopt}, run{backup, destination};
    // The temporary folder apart from the destination, as it is for a user.
    std::optional<corvale::testing::TemporaryDirectoryRedirect> redirect(std::in_place, temp / "tmp");
    // Takes the content root's lock and keeps the descriptor until the test ends. The first case
    // and the export at the end are refused because this lock is still held.
    const std::optional<corvale::FileSystem::Descriptor> held =
        corvale::ExportLayout::lockContentRoot(contentRoot);
    // The errors are made here, ahead of the window, and carry the core's messages. They turn into
    // Portuguese when ErrorTexts::of reads them in the loop below. QString's arg replaces each
    // occurrence of %1, so one call fills both paths of the case about a destination inside the
    // backup.
    const struct {
        const char* name;
        CorvaleError error;
        QString description;
    } cases[] = {
        {"another export holds the content root",
         thrown([&] { corvale::ExportLayout::lockContentRoot(contentRoot); }),
         QStringLiteral("Outra exportação está gravando em “%1/Caf\uFFFD/messages” neste momento. Exporte de "
                        "novo quando ela terminar.")
             .arg(shownTemp)},
        {"the destination's disk is full",
         corvale::ExportFailures::describe(failure(contentRoot / "Alice" / "photo.jpg", ENOSPC), run),
         QStringLiteral("Não há espaço livre suficiente em “%1/Caf\uFFFD/messages” para a exportação. Libere "
                        "espaço nesse disco ou escolha outro destino.")
             .arg(shownTemp)},
        {"the temporary folder's disk is full",
         corvale::ExportFailures::describe(failure(temp / "tmp" / "Corvale-1" / "ChatStorage.sqlite", ENOSPC),
                                           scan),
         QStringLiteral(
             "Não há espaço livre suficiente na pasta temporária “%1/tmp” para extrair os bancos de "
             "dados do backup. Libere espaço nesse disco e tente de novo.")
             .arg(shownTemp)},
        {"a truncated key bag", thrown([] {
             // After the SALT tag comes a big-endian length of 9, but a single byte follows it, so
             // the value runs past the end of the data.
             corvale::BackupKeyBag::parse(corvale::Bytes{'S', 'A', 'L', 'T', 0, 0, 0, 9, 1});
         }),
         QStringLiteral("O conjunto de chaves do backup está truncado.")},
        {"a property list of the backup refused",
         corvale::ExportFailures::describe(failure(backup / "Info.plist", EACCES), scan),
         QStringLiteral("Não é possível ler “%1/Backup/Info.plist”: o acesso foi negado.").arg(shownTemp)},
        {"a destination inside the backup",
         thrown([&] { corvale::ExportLayout::checkOutsideBackup(backup / "Export", backup); }),
         QStringLiteral("“%1/Backup/Export” fica dentro da pasta de backup “%1/Backup”, que uma exportação "
                        "apenas lê. Escolha um destino fora do backup.")
             .arg(shownTemp)},
        {"the backup unreadable for a reason in the system's words",
         corvale::ExportFailures::describe(std::system_error(ENODEV, std::generic_category(), "read"), scan),
         QStringLiteral("Não é possível ler o backup “%1/Backup”: no such device.").arg(shownTemp)},
    };
    // The redirect has done its work once the errors above are described, so it ends before the
    // application starts.
    redirect.reset();
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows all share the ioFailure case, so the case cannot pick the wording; the message
        // inside the error has to be recognised.
        EXPECT_EQ(c.error.errorCase(), CorvaleError::Case::ioFailure);
        const auto texts = pellmoor::ErrorTexts::of(c.error);
        // Compared as std::string so that gtest prints a mismatch as readable text.
        EXPECT_EQ(texts.description.toStdString(), c.description.toStdString());
        EXPECT_FALSE(texts.suggestion.has_value());
    }

    // And in the window: an export that another one keeps out says so in the alert.
    auto& model = w.app.window().model();
    const fs::path plain = w.h.fakes.folder("plain");
    // The flag says whether the backup is encrypted; with false the wizard can go on to the
    // options without a password.
    w.h.fakes.knowBackup(plain, false);
    w.h.core().onScan = [](const auto&, const auto&, const auto&) { return sampleScan(); };
    w.h.run([&](auto done) { model.setBackup(plain, std::nullopt, done); });
    ASSERT_TRUE(w.h.run([&](auto done) { model.continueToOptions(done); }));
    // Waited for separately, because being ready to export may come later than the callback of
    // continueToOptions.
    ASSERT_TRUE(waitFor([&] { return model.canExport(); }));
    // The fake export takes the real lock, so the window receives the error the core really
    // throws. The lock call throws while held is alive, and the empty summary is there for the
    // return type.
    w.h.core().onExport = [&](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&,
                              const auto&) -> corvale::ExportSummary {
        corvale::ExportLayout::lockContentRoot(contentRoot);
        return {};
    };
    model.startExport();
    // The alert does not exist until the failure arrives, so the pointer is tested before its
    // visibility.
    ASSERT_TRUE(waitFor([&] { return w.app.window().alert() && w.app.window().alert()->isVisible(); }));
    // Relies on the lock case being the first row of the table; a row inserted above it would
    // change the expected text.
    EXPECT_EQ(w.app.window().alert()->informativeText(), cases[0].description);
    saveScreenshot(&w.app.window(), QStringLiteral("pt_BR-2-export-refused"));
}

// The Portuguese window after a wrong password: the card's message, its hint and everything around it.
TEST(TranslationTests, TheWindowAfterAWrongPasswordIsPortuguese) {
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto& model = w.app.window().model();
    const auto folder = w.h.fakes.folder("locked");
    w.h.fakes.knowBackup(folder, true, "UDID");
    // Throws whatever password is given, so the test needs no real key material to reach the
    // wrong-password state.
    w.h.core().onScan = [](const auto&, const auto&, const auto&) -> corvale::ScanResult {
        throw CorvaleError::wrongBackupPassword();
    };
    w.h.run([&](auto done) { model.setBackup(folder, std::nullopt, done); });
    model.setBackupPassword(QStringLiteral("errada"));
    // A true result says that the callback arrived, not that the scan worked: here the scan throws
    // and the window stays on the backup step, where the card shows the error.
    ASSERT_TRUE(w.h.run([&](auto done) { model.continueToOptions(done); }));
    settle();
    EncryptedBackupCard* card = w.app.window().backupStep()->passwordCard();
    // Fatal because the card is dereferenced next.
    ASSERT_TRUE(card);
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("Essa senha do backup não está correta."));
    EXPECT_EQ(card->suggestionLabel()->text(),
              QStringLiteral("Tente de novo. É a senha da opção Criptografar backup local do Finder, não o "
                             "código de acesso do iPhone."));
    // Sweeps the whole window, so an English text left anywhere around the card is named in the
    // failure.
    EXPECT_EQ(untranslated(&w.app.window()), QStringList{});
    saveScreenshot(&w.app.window(), QStringLiteral("pt_BR-1-wrong-password"));

    // A folder that is no backup, chosen in the picker: the alert says so in Portuguese too.
    w.h.fakes.pickers->answers.push_back(w.h.fakes.folder("Documentos"));
    // Unlike the first folder, this one was not announced through knowBackup, so choosing it ends
    // in the alert.
    w.h.run([&](auto done) { model.chooseBackup(done); });
    settle();
    ASSERT_TRUE(w.app.window().alert() && w.app.window().alert()->isVisible());
    EXPECT_EQ(w.app.window().alert()->text(), QStringLiteral("Algo deu errado"));
    // The alert joins the description and the suggestion with a blank line. The check stops early
    // in the suggestion, so the rest of that sentence may change freely.
    EXPECT_TRUE(w.app.window().alert()->informativeText().startsWith(
        QStringLiteral("Esta pasta não é um backup do iPhone.\n\nEscolha a pasta do dispositivo")));
    saveScreenshot(&w.app.window(), QStringLiteral("pt_BR-1-not-a-backup"));
}

// The time left, the archive step, the backup date and the media kinds in the window's words, which are the
// Chat Archive's words for the same things.
TEST(TranslationTests, TheOtherTextsSpeakPortugueseAndTheArchivesWords) {
    LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The argument is in seconds and the unit follows its size: 180 gives 3 minutes, 3 stays in
    // seconds, and 3600 gives 1 hour with the singular "restante".
    EXPECT_EQ(pellmoor::L10n::timeLeft(180), QStringLiteral("Cerca de 3 minutos restantes"));
    EXPECT_EQ(pellmoor::L10n::timeLeft(3), QStringLiteral("Cerca de 3 segundos restantes"));
    EXPECT_EQ(pellmoor::L10n::timeLeft(3600), QStringLiteral("Cerca de 1 hora restante"));

    const auto& archive = corvale::ChatArchiveStrings::brazilianPortuguese();
    const QString title = QString::fromStdString(archive.title);
    using Phase = corvale::ExportProgress::Phase;
    // "Chat Archive" is the core's English name for the archive step and is replaced by the
    // archive's translated title. A chat's own name, as in the next check, must pass through
    // untouched.
    EXPECT_EQ(ProgressStepView::fileLine({Phase::writingTranscripts, "Chat Archive", 9, 10}), title);
    EXPECT_EQ(ProgressStepView::fileLine({Phase::writingTranscripts, "Família", 8, 10}),
              QStringLiteral("Família"));
    // The option's label may continue after the archive's word for the kind, so only its beginning
    // is compared.
    for (corvale::MediaKind kind : corvale::MediaKinds::allCases)
        EXPECT_TRUE(
            OptionsStepView::localizedKind(kind).startsWith(QString::fromStdString(archive.mediaLabel(kind))))
            << OptionsStepView::localizedKind(kind).toStdString();
    corvale::ExportSummary summary;
    // Two links, so that the plural form is used. The other counts keep their defaults and just
    // the end of the line is checked.
    summary.unresolvedArchiveLinkCount = 2;
    EXPECT_TRUE(
        DoneStepView::summaryLine(summary).endsWith(QStringLiteral(" · 2 links sem arquivo de mídia")));

    // The backup date and the unknown sender have keys of their own.
    auto& model = w.app.window().model();
    // The backup is valid apart from its missing date, which is what brings up the text for an
    // unknown date.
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
    // Each scene gets a new window, so nothing set for one screenshot can show in the next.
    for (int scene = 0; scene < 6; ++scene) {
        LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
        auto& m = w.app.window().model();
        // These paths need not exist: the state is set on the model directly, and they serve as
        // text to show.
        const std::filesystem::path root = "/home/ana/Library/Application Support/MobileSync/Backup";
        corvale::BackupLibrarySnapshot library{corvale::BackupAccess::readable,
                                               {{plainBackup(root / "00008110-001A"), 64'800'000'000},
                                                {encryptedBackup(root / "00008120-77BC"), 128'300'000'000}}};
        const std::filesystem::path destination = "/home/ana/Documentos/Exportação do WhatsApp";
        QString name;
        if (scene == 0) {
            m.setLibrary(library);
            const auto info = encryptedBackup(root / "00008120-77BC");
            // The selection names the same folder as the library's second entry, so the picture
            // shows a chosen backup from the list.
            m.setBackupURL(info.url);
            m.setBackupInfo(info);
            m.setSelectedBackupID(info.url.string());
            name = QStringLiteral("pt_BR-1-backup");
        } else if (scene == 1) {
            // Denied access comes with an empty list, which is the state this scene is about.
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
            // Scene 3 is about a quarter of the way through with a media file as its item; scene 4
            // is at 4839 of 4840, in the archive step, whose name the window translates.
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
            // sampleSummary does not set this count, so it is added here to bring the text about
            // unresolved links into the picture.
            summary.unresolvedArchiveLinkCount = 3;
            m.setSummary(summary);
            m.setStep(pellmoor::WizardStep::done);
            name = QStringLiteral("pt_BR-4-done");
        }
        settle();
        // The sweep runs on each scene, so these pictures also check the translation of steps that
        // the tests above do not open.
        EXPECT_EQ(untranslated(&w.app.window()), QStringList{}) << name.toStdString();
        saveScreenshot(&w.app.window(), name);
    }
    QLocale::setDefault(saved);
}
