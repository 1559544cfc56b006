#pragma once

#include <QWidget>

/// The dashed accent frame over the whole window while a backup folder is dragged over it. It lets every
/// mouse event through, so the drop and the controls beneath keep working.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
