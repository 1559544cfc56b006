#include "Views/DropOverlay.hpp"

#include <QPainter>

#include "Views/AppAppearance.hpp"

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DropOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppAppearance::accentForeground(palette()), 2.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt's dash lengths are in units of the pen width: 7 on and 5 off in points.
    pen.setDashPattern({7.0 / 2.0, 5.0 / 2.0});
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Stroked inside a rectangle inset by 10 points on every side.
    const QRectF frame = QRectF(rect()).adjusted(10 + 1, 10 + 1, -10 - 1, -10 - 1);
    p.drawRoundedRect(frame, 9, 9);
}
