#include "Views/LorewickApp.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

#include "Model/ProductIdentity.hpp"
#include "Views/ContentView.hpp"
#include "Views/Icons.hpp"
#include "Views/WindowFolderPicker.hpp"

LorewickApp::LorewickApp(std::optional<pellmoor::ExportViewModel::Services> services,
                         std::optional<std::filesystem::path> preferencesURL, const QLocale& locale) {
    const QString name = QString::fromUtf8(corvale::ProductIdentity::name.data(),
                                           static_cast<qsizetype>(corvale::ProductIdentity::name.size()));
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setApplicationDisplayName(name);
    QGuiApplication::setWindowIcon(Icons::applicationIcon());
    QLocale::setDefault(locale);
    translators_ = installTranslations(locale);
    if (!services)
        services = pellmoor::ExportViewModel::systemServices(nullptr);
    window_ = std::make_unique<ContentView>(std::move(*services), std::move(preferencesURL));
}

LorewickApp::~LorewickApp() {
    // The scan or export of a closed window is cancelled and its worker allowed to return (removing its
    // temporary folders) before the view model that would receive its result goes.
    window_->stopRunningWork();
    QThreadPool::globalInstance()->waitForDone();
    window_.reset();
    for (auto& translator : translators_)
        QCoreApplication::removeTranslator(translator.get());
}

void LorewickApp::show() {
    window_->resize(720, 800);
    window_->show();
}

std::vector<std::unique_ptr<QTranslator>> LorewickApp::installTranslations(const QLocale& locale) {
    std::vector<std::unique_ptr<QTranslator>> installed;
    if (locale.language() != QLocale::Portuguese)
        return installed;
    auto own = std::make_unique<QTranslator>();
    if (own->load(QStringLiteral(":/i18n/Pellmoor_pt_BR.qm")) &&
        QCoreApplication::installTranslator(own.get()))
        installed.push_back(std::move(own));
    // Qt's own texts (the folder dialog's buttons), where the system has them.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qt.get()))
        installed.push_back(std::move(qt));
    return installed;
}
