/*
 * Paints a rounded fill and then a border over it, each only if its colour function is set. The
 * functions are called with the current palette on each paint, so no colour is stored that could
 * go stale.
 */
#include "Views/RoundedPanel.hpp"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

void RoundedPanel::setFill(ColourRole fill) {
    fill_ = std::move(fill);
    update();
}

void RoundedPanel::setBorder(ColourRole border, qreal width) {
    border_ = std::move(border);
    borderWidth_ = width;
    update();
}

void RoundedPanel::setRadius(qreal radius) {
    radius_ = radius;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    if (fill_) {
        QPainterPath path;
        path.addRoundedRect(outer, radius_, radius_);
        p.fillPath(path, fill_(palette()));
    }
    if (border_) {
        // Stroked inside the edge: the pen's centre line runs half a width in.
        const qreal inset = borderWidth_ / 2.0;
        QPen pen(border_(palette()), borderWidth_);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The corner radius shrinks with the inset to keep the curves parallel: width 1 and radius
        // 10 give an inset of 0.5 and a centre line of radius 9.5, so the stroke's outer edge
        // meets the fill's corner.
        p.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), radius_ - inset, radius_ - inset);
    }
}
