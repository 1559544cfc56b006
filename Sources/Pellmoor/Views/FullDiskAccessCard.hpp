#pragma once

#include <functional>

#include "Views/RoundedPanel.hpp"

class QPushButton;

/// Explains that the system hides the Finder backups from the program and leads to the privacy settings
/// that grant Full Disk Access. `compact` leaves the numbered steps out.
class FullDiskAccessCard : public RoundedPanel {
    Q_OBJECT
public:
    FullDiskAccessCard(std::function<void()> onOpenSettings, std::function<void()> onCheckAgain, bool compact,
                       QWidget* parent = nullptr);

    bool isCompact() const { return compact_; }
    /// Whether this system has the privacy settings that "Open System Settings" opens; where it has none the
    /// button is hidden rather than doing nothing.
    static bool systemHasPrivacySettings();

    QPushButton* openSettingsButton() const { return openSettings_; }
    QPushButton* checkAgainButton() const { return checkAgain_; }

private:
    bool compact_;
    QPushButton* openSettings_;
    QPushButton* checkAgain_;
};
