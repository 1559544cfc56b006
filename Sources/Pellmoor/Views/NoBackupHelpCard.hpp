#pragma once

#include <functional>

#include "Views/RoundedPanel.hpp"

class QPushButton;

/// Explains how to make a local backup of an iPhone in Finder. `compact` leaves the numbered rows out.
class NoBackupHelpCard : public RoundedPanel {
    Q_OBJECT
public:
    NoBackupHelpCard(std::function<void()> onRefresh, bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return compact_; }
    QPushButton* refreshButton() const { return refresh_; }

    /// One numbered row: the number (shown as given) on a tinted circle, then the step text.
    static QWidget* numbered(const QString& number, const QString& text, QWidget* parent);

private:
    bool compact_;
    QPushButton* refresh_;
};
