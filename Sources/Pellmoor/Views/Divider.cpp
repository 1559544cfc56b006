/*
 * Fills a strip fixed at one pixel high with the separator colour, read from the palette at each
 * paint.
 */
#include "Views/Divider.hpp"

#include <QPainter>

#include "Views/AppAppearance.hpp"

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppAppearance::separator(palette()));
}
