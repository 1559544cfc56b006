#pragma once

#include <QWidget>

namespace pellmoor {
class ExportViewModel;
}
class PathLabel;
class QLabel;
class QPushButton;

/// Below the options step: where the export goes, how much it copies, the free space there and whether it
/// is enough, and the button that picks another folder.
class DestinationBar : public QWidget {
    Q_OBJECT
public:
    explicit DestinationBar(pellmoor::ExportViewModel& model, QWidget* parent = nullptr);

    PathLabel* pathLabel() const { return path_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* willCopyLabel() const { return willCopy_; }
    QLabel* freeSpaceLabel() const { return freeSpace_; }
    QLabel* verdictLabel() const { return verdict_; }
    QPushButton* chooseButton() const { return choose_; }
    QWidget* saveToRow() const { return saveToRow_; }
    QWidget* amountsRow() const { return amountsRow_; }
    QWidget* freeSpaceRow() const { return freeSpaceRow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    /// Puts "Free space" under "Will copy" when the two do not fit side by side.
    void arrangeAmounts();

    pellmoor::ExportViewModel& model_;
    QLabel* hint_;
    QWidget* saveToRow_;
    PathLabel* path_;
    QWidget* amountsRow_;
    class QBoxLayout* amountsLayout_;
    QLabel* willCopy_;
    QWidget* freeSpaceRow_;
    QLabel* freeSpace_;
    QLabel* verdict_;
    QPushButton* choose_;
};
