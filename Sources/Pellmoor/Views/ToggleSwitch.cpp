/*
 * Draws a checkable button as a pill whose knob sits left when off and right when on. The checked
 * state and clicks come from QAbstractButton; the code here adds the size, taken from the font,
 * and the painting, taken from the palette.
 */
#include "Views/ToggleSwitch.hpp"

#include <QPainter>

#include "Views/AppAppearance.hpp"
#include "Views/FocusRing.hpp"

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::setCornerRadius(this, -1);
}

QSize ToggleSwitch::sizeHint() const {
    // The switch grows with the font: a font height of 20 gives 42 by 22, and 18 is the least
    // height.
    const int h = qMax(18, fontMetrics().height() + 2);
    return {h * 2 - 2, h};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2.0;
    QColor trackColour =
        isChecked() ? AppAppearance::accentForeground(pal) : AppAppearance::separator(pal).darker(115);
    if (AppAppearance::isDark(pal) && !isChecked())
        trackColour = AppAppearance::separator(pal).lighter(140);
    if (!isEnabled())
        trackColour.setAlphaF(0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(track, radius, radius);

    // The knob keeps 2 pixels from the track. At 34 by 18 the track is 16 high, the knob 12, and
    // its left edge is at 3 when off and 19 when on.
    const qreal knobSize = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knobSize : track.left() + 2;
    QColor knob = Qt::white;
    if (!isEnabled())
        knob.setAlphaF(0.8f);
    // A faint disc half a pixel lower, painted first, so it shows as a shadow under the knob.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(x, track.top() + 2.5, knobSize, knobSize));
    p.setBrush(knob);
    p.drawEllipse(QRectF(x, track.top() + 2, knobSize, knobSize));
}
