#pragma once

#include <functional>

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

class QLabel;

/// The application's icons: our own monochrome SVGs, never the desktop theme's, so that they match one
/// another on every desktop; each is painted in one colour, so it fits the light and the dark palette and
/// stays sharp at any scale.
namespace Icons {

enum class Symbol {
    phone,           ///< a listed backup
    phoneLocked,     ///< an encrypted backup
    checkmarkCircle, ///< the selected row, the finished export
    shieldLock,      ///< the Full Disk Access card
    folderQuestion,  ///< the help card
    lock,            ///< the password card
};

/// The icon's SVG in the program's resources.
QString resourcePath(Symbol symbol);

/// The icon in `colour`; an invalid colour means the palette's text colour, resolved when painted.
QIcon icon(Symbol symbol, const QColor& colour = QColor());

/// A colour taken from the palette when the icon is painted.
using ColourRole = std::function<QColor(const QPalette&)>;

/// Shows the icon in a label at `size` device-independent pixels, repainted on palette and scale changes;
/// without a colour role, in the palette's text colour.
void show(QLabel* label, Symbol symbol, int size, ColourRole colour = {});
void show(QLabel* label, Symbol symbol, int size, const QColor& colour);

/// The program's own application icon.
QIcon applicationIcon();

} // namespace Icons
