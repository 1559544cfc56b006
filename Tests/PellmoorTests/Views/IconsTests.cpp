// The icons: every symbol has a fallback of our own, drawn in the one colour asked for and sharp at 200%.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>

#include "Views/Icons.hpp"

using Icons::Symbol;

TEST(IconsTests, EverySymbolRendersInItsColourAtEveryScale) {
    for (Symbol symbol : {Symbol::phone, Symbol::phoneLocked, Symbol::checkmarkCircle, Symbol::shieldLock,
                          Symbol::folderQuestion, Symbol::lock}) {
        SCOPED_TRACE(Icons::fallbackPath(symbol).toStdString());
        // The fallback is compiled in: the icon needs no theme.
        Icons::icon(symbol); // registers the resources
        EXPECT_TRUE(QFile::exists(Icons::fallbackPath(symbol)));
        for (qreal scale : {1.0, 2.0}) {
            const QPixmap pixmap = Icons::icon(symbol, QColor(200, 30, 40)).pixmap(QSize(24, 24), scale);
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), QSize(24, 24) * scale);
            int painted = 0, clear = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() == 0) {
                        ++clear;
                    } else if (c.alpha() == 255) {
                        ++painted;
                        EXPECT_EQ(c.rgb(), QColor(200, 30, 40).rgb());
                    }
                }
            // A monochrome shape on a clear ground.
            EXPECT_GT(painted, 0);
            EXPECT_GT(clear, 0);
        }
    }
    EXPECT_FALSE(Icons::applicationIcon().isNull());
}
