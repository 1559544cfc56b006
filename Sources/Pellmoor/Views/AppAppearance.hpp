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

/// The application's accent colour, sRGB (0.31, 0.38, 0.62).
QColor accent();

/// Whether the palette is a dark one (its window colour is darker than its text).
bool isDark(const QPalette& palette);
/// Secondary text: the text colour at reduced contrast.
QColor secondary(const QPalette& palette);
/// Background of controls and cards (the palette's base colour).
QColor controlBackground(const QPalette& palette);
/// Hairlines between blocks and around unselected rows.
QColor separator(const QPalette& palette);
/// Warnings and encrypted backups; darker on a light palette so that text stays legible.
QColor orange(const QPalette& palette);
/// Errors.
QColor red(const QPalette& palette);
/// `color` at `opacity` over `background`, as an opaque colour.
QColor blend(const QColor& background, const QColor& color, double opacity);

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
/// A filled button in the accent colour (the design's "bordered prominent" style).
void makeProminent(QAbstractButton* button);

} // namespace AppAppearance
