#pragma once

#include <QAbstractButton>

/// An on/off switch (a checkable button drawn as a pill with a knob), for the rows of the options form.
/// Its text is the accessible name only; the row shows the label beside it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
