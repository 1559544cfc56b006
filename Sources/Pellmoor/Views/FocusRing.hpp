#pragma once

#include <QtGlobal>

class QWidget;

/// The focus ring of every window of the program: a ring in the accent foreground, `width` pixels wide and
/// `gap` pixels outside the edge of the control that has the keyboard focus, drawn over its surroundings.
/// As on the desktops that draw focus this way, it shows once a key is pressed and goes away with a click
/// of the mouse; a text field shows it whenever it has the focus.
namespace FocusRing {

inline constexpr int gap = 2;
inline constexpr int width = 2;

/// Starts drawing the ring; once per application, later calls do nothing.
void install();

/// The corner radius of the control's own shape, which the ring follows; a negative radius makes a pill
/// (half the height). Controls that set none are taken as slightly rounded boxes.
void setCornerRadius(QWidget* control, qreal radius);

/// The ring while it is shown (for the tests); null while no control shows one.
QWidget* shownRing();
/// The control the shown ring surrounds; null while none.
QWidget* ringedControl();

} // namespace FocusRing
