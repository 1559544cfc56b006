// The window in Brazilian Portuguese: the translation loads for a Portuguese locale, English is the key
// and the fallback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "ViewTestSupport.hpp"
#include "Views/LorewickApp.hpp"

using namespace viewtests;

namespace {

// Builds the window through the application, so its translation is the one a user of the locale gets.
struct LocalisedWindow {
    // Members are built in the order they are declared: the harness, the saved locale, then the
    // application. The locale is therefore saved before the application can change the default,
    // and the harness exists before its fakes are handed over.
    explicit LocalisedWindow(const QLocale& locale)
        : saved(QLocale()), app(h.fakes.services(), h.fakes.preferencesFile(), locale) {
        app.show();
        settle();
    }
    // This body runs before the members are destroyed, so the default locale is back first. The
    // application then goes before the harness whose fakes it was given.
    ~LocalisedWindow() { QLocale::setDefault(saved); }
    Harness h;
    QLocale saved;
    LorewickApp app;
};

} // namespace

TEST(TranslationTests, PortugueseLocalesGetTheBrazilianTexts) {
    // Portugal is in the list to show that the Brazilian texts serve every Portuguese locale here
    // and not only the exact match.
    for (const QLocale& locale :
         {QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::Portuguese, QLocale::Portugal)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The window lives for one round of the loop, so its translation is gone before the next
        // locale is tried and before the English check after the loop.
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
    // German stands for a locale without a translation of its own. translate() then returns the
    // key itself, which is the English text.
    LocalisedWindow w(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QCoreApplication::translate("Pellmoor", "Continue"), QStringLiteral("Continue"));
    EXPECT_EQ(w.app.window().captionLabel()->text(), QStringLiteral("Step 1 of 3 — Choose a backup"));
}

// The suite name is shared with the light and dark pictures, so a test filter on Screenshots takes
// these along.
TEST(Screenshots, TheWindowInPortuguese) {
    const QLocale saved;
    for (int scene = 0; scene < 3; ++scene) {
        // Each scene starts with a new application and window, so nothing set for one picture is
        // left in the next.
        LocalisedWindow w(QLocale(QLocale::Portuguese, QLocale::Brazil));
        auto& m = w.app.window().model();
        const std::filesystem::path root = "/home/ana/Library/Application Support/MobileSync/Backup";
        corvale::BackupLibrarySnapshot library{corvale::BackupAccess::readable,
                                               {{plainBackup(root / "00008110-001A"), 64'800'000'000},
                                                {encryptedBackup(root / "00008120-77BC"), 128'300'000'000}}};
        QString name;
        // The first scene selects the encrypted backup but gives no password, the second has no
        // access and an empty list, and the third goes straight to the options step with a
        // finished scan.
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
        } else {
            m.setLibrary(library);
            m.setBackupInfo(plainBackup(root / "00008110-001A"));
            m.setScanResult(sampleScan());
            m.setDestinationURL(std::filesystem::path("/home/ana/Documentos/Exportação do WhatsApp"));
            m.setAvailableBytes(412'000'000'000);
            m.setStep(pellmoor::WizardStep::options);
            name = QStringLiteral("pt_BR-2-options");
        }
        settle();
        // The name differs in every branch above, which keeps the three pictures from replacing
        // one another.
        saveScreenshot(&w.app.window(), name);
    }
    QLocale::setDefault(saved);
}
