#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractButton;
class QLabel;
class QWidget;

/// The application's colours and type scale. Colours that the design names after the system (window
/// background, control background, separator, secondary text, orange, red) are taken from the widget's
/// palette, so the light and the dark palette of the desktop both read well.
namespace AppAppearance {

/// The application's accent colour, sRGB (0.31, 0.38, 0.62): the face of filled buttons and of selections,
/// under white text.
QColor accent();
/// The accent as a foreground on the palette's surfaces (text, icons, marks, focus rings): the accent itself
/// on a light palette, a lighter variant of it on a dark one, where the accent itself reads too faintly.
QColor accentForeground(const QPalette& palette);

/// Whether the palette is a dark one (its window colour is darker than its text).
bool isDark(const QPalette& palette);
/// Secondary text: the text colour faded toward the window, no further than it still reads at 4.5:1 on
/// every surface that text stands on (window, controls, the chosen row, the password card).
QColor secondary(const QPalette& palette);
/// Background of controls and cards (the palette's base colour).
QColor controlBackground(const QPalette& palette);
/// Background of the chosen backup row: the control background tinted with the accent.
QColor selectedBackground(const QPalette& palette);
/// Background of the password card: the window tinted with the orange.
QColor warningBackground(const QPalette& palette);
/// Hairlines between blocks and around unselected rows.
QColor separator(const QPalette& palette);
/// Warnings and encrypted backups; legible as text on the rows, the chosen one included.
QColor orange(const QPalette& palette);
/// Errors; legible as text on the controls and on the password card.
QColor red(const QPalette& palette);
/// `color` at `opacity` over `background`, as an opaque colour.
QColor blend(const QColor& background, const QColor& color, double opacity);
/// The contrast ratio of two opaque colours by the WCAG 2 relative luminance, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

/// The type scale, in proportion to the application's font.
enum class TextStyle { body, title2, title3, headline, subheadline, callout, caption };
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

/// Sets a label's font and, for the secondary style, its colour; reapplied when the palette changes.
void style(QLabel* label, TextStyle textStyle, QFont::Weight weight = QFont::Normal, bool secondary = false);
/// Paints the label's text in a fixed role colour (orange or red) that follows the palette.
enum class Tint { none, secondary, orange, red, accent };
void tint(QLabel* label, Tint tint);
/// Gives a push button room around its text (a desktop button, not a cramped box).
void sizeButton(QAbstractButton* button);
/// A filled button: white text on a face in the accent colour itself (the "bordered prominent"
/// style), whatever the widget style would paint.
void makeProminent(QAbstractButton* button);

/// Gives a window of the program (the main window, its sheet, alert and folder picker) selections in the
/// accent with white text, and placeholder texts in the secondary colour; kept when the palette changes.
void useAccent(QWidget* window);
/// Keeps a progress bar's fill in the accent foreground of its palette.
void tintProgress(QWidget* bar);

/// Keeps the content of `host`'s layout in a centred column of readable width however wide the host grows:
/// beyond `readableWidth` the layout's left and right margins take the extra width in equal parts.
inline constexpr int readableWidth = 720;
void keepReadableColumn(QWidget* host);

} // namespace AppAppearance
