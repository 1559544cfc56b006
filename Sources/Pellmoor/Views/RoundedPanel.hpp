#pragma once

#include <functional>

#include <QColor>
#include <QFrame>

/// A rounded rectangle behind its children: the frame of the cards and the backup rows. Its colours are
/// functions of the palette, so they follow a change between the light and the dark palette.
class RoundedPanel : public QFrame {
    Q_OBJECT
public:
    using ColourRole = std::function<QColor(const QPalette&)>;

    explicit RoundedPanel(QWidget* parent = nullptr);

    /// The fill; none by default.
    void setFill(ColourRole fill);
    /// A border stroked inside the edge; none by default.
    void setBorder(ColourRole border, qreal width = 1.0);
    void setRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourRole fill_;
    ColourRole border_;
    qreal borderWidth_ = 1.0;
    qreal radius_ = 10.0;
};
