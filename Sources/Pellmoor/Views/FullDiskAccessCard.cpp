#include "Views/FullDiskAccessCard.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Controller/PlatformTexts.hpp"
#include "Model/ProductIdentity.hpp"
#include "Views/AppAppearance.hpp"
#include "Views/CardTitle.hpp"

FullDiskAccessCard::FullDiskAccessCard(std::function<void()> onOpenSettings,
                                       std::function<void()> onCheckAgain, bool compact, QWidget* parent)
    : RoundedPanel(parent), compact_(compact) {
    setObjectName(compact ? QStringLiteral("FullDiskAccessCardCompact")
                          : QStringLiteral("FullDiskAccessCard"));
    setFill(AppAppearance::controlBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    layout->addWidget(new CardTitle(Icons::Symbol::shieldLock,
                                    QCoreApplication::translate("Pellmoor", "macOS is hiding your backups"),
                                    this));
    auto* explanation = new QLabel(
        QCoreApplication::translate("Pellmoor", "Finder keeps iPhone backups in a protected folder. "
                                                "Grant Full Disk Access so this app can list them. "
                                                "Your backup is only read, never changed."),
        this);
    explanation->setWordWrap(true);
    AppAppearance::tint(explanation, AppAppearance::Tint::secondary);
    layout->addWidget(explanation);

    if (!compact) {
        auto* steps = new QVBoxLayout;
        steps->setSpacing(4);
        const QString product =
            QString::fromUtf8(corvale::ProductIdentity::name.data(),
                              static_cast<qsizetype>(corvale::ProductIdentity::name.size()));
        // Where there is no System Settings button, the step that names it is left out.
        const QStringList lines =
            systemHasPrivacySettings()
                ? QStringList{
                      QCoreApplication::translate("Pellmoor", "1. Click Open System Settings."),
                      QCoreApplication::translate("Pellmoor",
                                                  "2. Select Privacy & Security, then Full Disk Access."),
                      QCoreApplication::translate("Pellmoor",
                                                  "3. Turn on %1 in the list (add it with + if needed).")
                          .arg(product),
                      QCoreApplication::translate("Pellmoor", "4. Come back here and click Check again."),
                  }
                : QStringList{
                      QCoreApplication::translate("Pellmoor",
                                                  "1. Select Privacy & Security, then Full Disk Access."),
                      QCoreApplication::translate("Pellmoor",
                                                  "2. Turn on %1 in the list (add it with + if needed).")
                          .arg(product),
                      QCoreApplication::translate("Pellmoor", "3. Come back here and click Check again."),
                  };
        for (const QString& line : lines) {
            auto* label = new QLabel(line, this);
            label->setWordWrap(true);
            AppAppearance::style(label, AppAppearance::TextStyle::callout);
            steps->addWidget(label);
        }
        layout->addLayout(steps);
    }

    auto* buttons = new QHBoxLayout;
    openSettings_ = new QPushButton(QCoreApplication::translate("Pellmoor", "Open System Settings"), this);
    openSettings_->setObjectName(QStringLiteral("openSettings"));
    AppAppearance::makeProminent(openSettings_);
    openSettings_->setVisible(systemHasPrivacySettings());
    checkAgain_ = new QPushButton(QCoreApplication::translate("Pellmoor", "Check again"), this);
    checkAgain_->setObjectName(QStringLiteral("checkAgain"));
    AppAppearance::sizeButton(checkAgain_);
    connect(openSettings_, &QPushButton::clicked, this, [cb = std::move(onOpenSettings)] {
        if (cb)
            cb();
    });
    connect(checkAgain_, &QPushButton::clicked, this, [cb = std::move(onCheckAgain)] {
        if (cb)
            cb();
    });
    buttons->addWidget(openSettings_);
    buttons->addWidget(checkAgain_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

bool FullDiskAccessCard::systemHasPrivacySettings() { return pellmoor::builtForMacOS; }
