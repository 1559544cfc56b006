/*
 * Turns a window into an image and answers questions about its colours by visiting the pixels of a
 * rectangle one by one. render and areaOf belong together: both work in device pixels, so the
 * rectangle of the one fits the image of the other at any scale. The scans first clip their
 * rectangle to the image, so parts outside count for nothing. contrast is the basis of the search
 * for the strongest pixel, and nothing is kept between calls.
 */
#include "PixelMeasures.hpp"

#include <cmath>
#include <cstdlib>
#include <map>

#include <QPixmap>
#include <QWidget>

namespace pixels {

namespace {

double luminance(const QColor& c) {
    const auto channel = [](int value) {
        const double v = value / 255.0;
        // Undoes the sRGB curve, which is a straight line near black: 10 / 255 is about 0.039 and
        // is divided, 11 / 255 about 0.043 and takes the power.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// With no overlap the result is empty, its right edge left of its left edge, so the loops over it
// do not run.
QRect inside(const QImage& image, const QRect& area) { return area.intersected(image.rect()); }

} // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. White and black give 1.05 / 0.05 = 21, equal
    // colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage render(QWidget* window) { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QRect areaOf(QWidget* widget, QWidget* window, int margin) {
    const qreal scale = window->devicePixelRatioF();
    const QRect logical =
        QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-margin, -margin, margin, margin);
    // The margin is added before scaling: at scale 2, a widget at (10, 20) of 30 by 40 with margin
    // 2 gives (16, 36) and 68 by 88.
    return QRect(qRound(logical.x() * scale), qRound(logical.y() * scale), qRound(logical.width() * scale),
                 qRound(logical.height() * scale));
}

QColor dominant(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect r = inside(image, area);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    // On a tie the numerically smaller colour wins, as the map is sorted and the comparison
    // strict. An empty area gives black.
    for (const auto& [rgb, count] : counts)
        if (count > most) {
            best = rgb;
            most = count;
        }
    return QColor::fromRgb(best);
}

QColor strongestPixel(const QImage& image, const QRect& area, const QColor& against) {
    QColor best = against;
    // Starting from `against` itself at 1.0 means that an empty or uniform area returns `against`,
    // and strongestContrast then 1.
    double highest = 1.0;
    const QRect r = inside(image, area);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const double ratio = contrast(c, against);
            if (ratio > highest) {
                highest = ratio;
                best = c;
            }
        }
    return best;
}

double strongestContrast(const QImage& image, const QRect& area, const QColor& against) {
    return contrast(strongestPixel(image, area, against), against);
}

int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int count = 0;
    const QRect r = inside(image, area);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

int countCloser(const QImage& image, const QRect& area, const QColor& colour, const QColor& other,
                int distance) {
    // Squared distances avoid the root; the largest, 3 * 255 * 255 = 195075, fits an int.
    const auto squared = [](const QColor& a, const QColor& b) {
        const int r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
        return r * r + g * g + bl * bl;
    };
    int count = 0;
    const QRect r = inside(image, area);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            const int near = squared(c, colour);
            // With a distance of 60 the limit is 3600: a pixel off by 30 and 40 in two channels
            // has 2500 and passes, unless `other` is as near or nearer.
            if (near <= distance * distance && near < squared(c, other))
                ++count;
        }
    return count;
}

int differing(const QImage& a, const QImage& b, const QRect& area) {
    int count = 0;
    // Clipped to both images, so neither is read outside its bounds.
    const QRect r = inside(a, area).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

} // namespace pixels
