/*
 * Draws a ring with a 100 degree arc that turns clockwise, once every 900 ms. The animation stores
 * each new angle in angle_ and asks for a repaint, which reads it; the show and hide events start
 * and stop the animation.
 */
#include "Views/BusyIndicator.hpp"

#include <QPainter>
#include <QVariantAnimation>

#include "Views/AppAppearance.hpp"

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    animation_->setStartValue(0.0);
    animation_->setEndValue(360.0);
    animation_->setDuration(900);
    // A loop count of -1 runs until stop() is called.
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toReal();
        update();
    });
}

QSize BusyIndicator::sizeHint() const {
    // Follows the font but stays at 14 or more: a height of 20 gives 18, a height of 12 gives 14.
    const int side = qMax(14, fontMetrics().height() - 2);
    return {side, side};
}

void BusyIndicator::showEvent(QShowEvent*) { animation_->start(); }

void BusyIndicator::hideEvent(QHideEvent*) { animation_->stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal pen = qMax<qreal>(1.5, side / 8.0);
    // Inset by half the pen so the stroke is not clipped: side 16 and pen 2 give a box of 14 at
    // offset 1.
    const QRectF box((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    QColor track = AppAppearance::separator(palette());
    p.setPen(QPen(track, pen));
    p.drawEllipse(box);
    QPen arc(AppAppearance::secondary(palette()), pen);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock. Angle 0 starts at 1440,
    // the top, and a growing angle lowers the start.
    p.drawArc(box, static_cast<int>((90 - angle_) * 16), 100 * 16);
}
