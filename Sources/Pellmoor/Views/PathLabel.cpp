/*
 * Draws a path on one line, or on two with the second shortened at its front. linesForWidth() does
 * the splitting from the text, the font and a width; heightForWidth() and painting both go through
 * it, so the height asked of the layout matches the lines drawn at that width.
 */
#include "Views/PathLabel.hpp"

#include <QFontMetrics>
#include <QPainter>

PathLabel::PathLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PathLabel::setPath(const QString& path) {
    if (path == path_)
        return;
    path_ = path;
    setToolTip(path);
    setAccessibleName(path);
    // The size hint depends on the path, so the layout has to ask again; update() alone would only
    // repaint at the old size.
    updateGeometry();
    update();
}

QStringList PathLabel::linesForWidth(int width) const {
    const QFontMetrics fm(font());
    if (path_.isEmpty() || width <= 0)
        return {path_};
    if (fm.horizontalAdvance(path_) <= width)
        return {path_};

    // The longest start that fits the first line, pulled back to just after a slash when one is in its
    // last third, so the break falls between folder names.
    qsizetype fit = 0;
    while (fit < path_.size() && fm.horizontalAdvance(path_.left(fit + 1)) <= width)
        ++fit;
    // At least one character goes on the first line, even when the width is below a single glyph.
    fit = qMax<qsizetype>(fit, 1);
    const qsizetype slash = path_.lastIndexOf(QLatin1Char('/'), fit - 1);
    // With fit at 30, a break after a slash is taken when it leaves 20 to 29 characters on the
    // first line. An earlier slash would waste too much of it, and the leading slash never counts.
    if (slash > 0 && slash + 1 < fit && slash + 1 >= fit * 2 / 3)
        fit = slash + 1;
    const QString first = path_.left(fit);
    const QString rest = path_.mid(fit);
    if (fm.horizontalAdvance(rest) <= width)
        return {first, rest};

    const QString ellipsis = QStringLiteral("…");
    qsizetype keep = 0;
    // When not even one character fits beside the ellipsis, keep stays 0 and the second line is
    // the ellipsis alone.
    while (keep < rest.size() && fm.horizontalAdvance(ellipsis + rest.right(keep + 1)) <= width)
        ++keep;
    return {first, ellipsis + rest.right(keep)};
}

int PathLabel::heightForWidth(int width) const {
    const QFontMetrics fm(font());
    const auto lines = linesForWidth(width).size();
    return fm.lineSpacing() * static_cast<int>(lines);
}

QSize PathLabel::sizeHint() const {
    const QFontMetrics fm(font());
    return {qMin(fm.horizontalAdvance(path_), 420), fm.lineSpacing()};
}

QSize PathLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.averageCharWidth() * 12, fm.lineSpacing()};
}

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QFontMetrics fm(font());
    int y = fm.ascent();
    for (const QString& line : displayedLines()) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}
