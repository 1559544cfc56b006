#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

class QWidget;

/// Measures on the pixels of real renders: contrast by the WCAG 2 relative luminance, the colour a region is
/// mostly painted in, and the strongest contrast a region reaches against it.
namespace pixels {

/// The WCAG 2 contrast ratio of two opaque colours, from 1 to 21 (computed here, apart from the program's).
double contrast(const QColor& a, const QColor& b);

/// The window as the screen shows it, in device pixels.
QImage render(QWidget* window);
/// Where `widget` lies in `render(window)`, in device pixels, grown by `margin` device-independent pixels.
QRect areaOf(QWidget* widget, QWidget* window, int margin = 0);

/// The colour most pixels of the area have.
QColor dominant(const QImage& image, const QRect& area);
/// The highest contrast that a pixel of the area has against `against`.
double strongestContrast(const QImage& image, const QRect& area, const QColor& against);
/// The pixel of the area with that highest contrast.
QColor strongestPixel(const QImage& image, const QRect& area, const QColor& against);
/// How many pixels of the area lie within `tolerance` (per channel) of `colour`.
int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 6);
/// How many pixels of the area lie within `distance` of `colour` (as a point in RGB) and nearer to it than to
/// `other`.
int countCloser(const QImage& image, const QRect& area, const QColor& colour, const QColor& other,
                int distance);
/// How many pixels differ between two images of the same size within the area.
int differing(const QImage& a, const QImage& b, const QRect& area);

} // namespace pixels
