#pragma once

#include "Model/DiscoveredBackup.hpp"
#include "Views/RoundedPanel.hpp"

class QLabel;

/// One backup in the backup step's list: its icon, device name, detail line and, for an encrypted backup,
/// a note; a check mark and an accent frame when it is the chosen one. A click or Space emits `clicked()`.
class BackupRow : public RoundedPanel {
    Q_OBJECT
public:
    BackupRow(corvale::DiscoveredBackup backup, bool selected, QWidget* parent = nullptr);

    const corvale::DiscoveredBackup& backup() const { return backup_; }
    bool isSelected() const { return selected_; }
    /// Shows another state of the same row in place, so that its focus and hover stay.
    void setBackup(const corvale::DiscoveredBackup& backup);
    void setSelected(bool selected);

    /// "iOS 17.2 · Dec 19, 2026, 9:04 AM · 12.4 GB" from the parts that are known; "Finder backup" when none
    /// is.
    static QString detailLine(const corvale::DiscoveredBackup& backup);
    /// The device name as given, "iPhone" when it is absent (an empty name stays empty).
    static QString deviceName(const corvale::BackupInfo& info);

    QLabel* nameLabel() const { return name_; }
    QLabel* detailLabel() const { return detail_; }
    /// The note of an encrypted backup; null for another.
    QLabel* encryptedNote() const { return backup_.info.isEncrypted ? encryptedNote_ : nullptr; }
    /// The chosen row's mark; null for another row.
    QLabel* checkmark() const { return selected_ ? checkmark_ : nullptr; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showBackup();
    void showSelection();

    corvale::DiscoveredBackup backup_;
    bool selected_;
    bool pressed_ = false;
    QLabel* icon_;
    QLabel* name_;
    QLabel* detail_;
    QLabel* encryptedNote_;
    QLabel* checkmark_;
};
