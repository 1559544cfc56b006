// The icons: every symbol is one of our own SVGs, drawn in the one colour asked for and sharp at 200%,
// whatever icon theme the desktop has.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include "Views/Icons.hpp"

using Icons::Symbol;

TEST(IconsTests, EverySymbolRendersInItsColourAtEveryScale) {
    for (Symbol symbol : {Symbol::phone, Symbol::phoneLocked, Symbol::checkmarkCircle, Symbol::shieldLock,
                          Symbol::folderQuestion, Symbol::lock}) {
        SCOPED_TRACE(Icons::resourcePath(symbol).toStdString());
        // The SVG is compiled in: the icon needs no theme.
        Icons::icon(symbol); // registers the resources
        EXPECT_TRUE(QFile::exists(Icons::resourcePath(symbol)));
        for (qreal scale : {1.0, 2.0}) {
            // The size is in logical pixels and the scale is the device pixel ratio, so the image
            // below is 24 by 24 pixels at 1.0 and 48 by 48 at 2.0.
            const QPixmap pixmap = Icons::icon(symbol, QColor(200, 30, 40)).pixmap(QSize(24, 24), scale);
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), QSize(24, 24) * scale);
            int painted = 0, clear = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Pixels that are partly transparent are counted on neither side: they lie on
                    // smoothed edges, where rounding may shift the colour slightly. Only opaque
                    // pixels must match it exactly.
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

// A desktop theme with heavy symbolic icons under the names such themes use changes none of ours.
TEST(IconsTests, ADesktopIconThemeChangesNoIcon) {
    const QList<Symbol> symbols = {Symbol::phone,      Symbol::phoneLocked,    Symbol::checkmarkCircle,
                                   Symbol::shieldLock, Symbol::folderQuestion, Symbol::lock};
    // Draws all symbols with the same colour, size and scale each time, so two runs can be
    // compared image by image.
    const auto renderAll = [&] {
        QList<QImage> images;
        for (Symbol symbol : symbols)
            images << Icons::icon(symbol, QColor(200, 30, 40)).pixmap(QSize(24, 24), 2.0).toImage();
        return images;
    };
    const QList<QImage> own = renderAll();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("Heavy/symbolic"));
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // The theme declares its folder as scalable from 8 to 512, so its icons would serve the sizes
    // drawn here and are not passed over for a size mismatch.
    write(QStringLiteral("Heavy/index.theme"),
          "[Icon Theme]\nName=Heavy\nDirectories=symbolic\n\n"
          "[symbolic]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    // The square fills its whole area, so an icon taken from this theme could not be mistaken for
    // one of ours.
    const QByteArray square = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                              "<rect width=\"16\" height=\"16\" fill=\"#000\"/></svg>";
    const QStringList names = {"phone-symbolic",           "emblem-ok-symbolic", "security-high-symbolic",
                               "changes-prevent-symbolic", "folder-symbolic",    "dialog-password-symbolic"};
    for (const QString& name : names)
        write(QStringLiteral("Heavy/symbolic/") + name + QStringLiteral(".svg"), square);
    // The search paths and the theme name hold for the whole process, so they are kept here and
    // put back before the images are compared, or later tests would run under this theme.
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("Heavy"));
    // Proves that the theme is really in force; without this the comparison could succeed just
    // because the theme was never found.
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("phone-symbolic")));

    const QList<QImage> themed = renderAll();
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
    // Both lists were filled in the order of the symbols, so the same index means the same symbol
    // in each.
    for (qsizetype i = 0; i < symbols.size(); ++i)
        EXPECT_TRUE(themed[i] == own[i]) << Icons::resourcePath(symbols[i]).toStdString();
}
