// The window's colours keep their contrast in the light and the dark palette of the tests and of the usual
// desktops: texts 4.5:1 and marks 3:1 against every surface they stand on.
#include <gtest/gtest.h>

#include "PixelMeasures.hpp"
#include "ViewTestSupport.hpp"
#include "Views/AppAppearance.hpp"

using namespace AppAppearance;

namespace {

// Builds a palette from three colours, giving the text colour to both WindowText and Text. The
// other roles keep what a default-constructed QPalette holds, so a colour function that starts
// reading another role needs that role set here too, or the named desktop is no longer what is
// measured.
QPalette desktop(QColor window, QColor text, QColor base) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    return p;
}

} // namespace

TEST(AppearanceTests, TextsAndMarksReachTheirContrastOnEverySurface) {
    struct Palette {
        const char* name;
        QPalette palette;
    };
    const std::vector<Palette> palettes = {
        {"tests' light", viewtests::lightPalette()},
        {"tests' dark", viewtests::darkPalette()},
        {"GNOME light", desktop(QColor(0xf6, 0xf5, 0xf4), QColor(0x2e, 0x34, 0x36), Qt::white)},
        {"GNOME dark", desktop(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d))},
        {"Breeze dark",
         desktop(QColor(0x20, 0x23, 0x26), QColor(0xfc, 0xfc, 0xfc), QColor(0x14, 0x16, 0x18))},
    };
    // Colour and surface are functions of the palette, not fixed colours, so one entry is worked
    // out afresh for every palette. A ratio equal to least still passes.
    struct Pair {
        const char* what;
        std::function<QColor(const QPalette&)> colour;
        std::function<QColor(const QPalette&)> surface;
        double least;
    };
    const auto window = [](const QPalette& p) { return p.color(QPalette::Window); };
    const auto text = [](const QPalette& p) { return p.color(QPalette::WindowText); };
    const auto white = [](const QPalette&) { return QColor(Qt::white); };
    // The accent takes no palette, so white on a filled button gives the same ratio in all five
    // rounds; the lambda only lends it the signature that Pair needs.
    const auto filled = [](const QPalette&) { return accent(); };
    // Each of the 14 pairs is measured in each of the 5 palettes, 70 checks in all. A new surface
    // or text colour is covered only once it has an entry here.
    const std::vector<Pair> pairs = {
        {"white text on a filled button", white, filled, 4.5},
        {"secondary text on the window", secondary, window, 4.5},
        {"secondary text on a control", secondary, controlBackground, 4.5},
        {"secondary text on the chosen row", secondary, selectedBackground, 4.5},
        {"secondary text on the password card", secondary, warningBackground, 4.5},
        {"text on the password card", text, warningBackground, 4.5},
        {"orange text on a row", orange, controlBackground, 4.5},
        {"orange text on the chosen row", orange, selectedBackground, 4.5},
        {"red text on a control", red, controlBackground, 4.5},
        {"red text on the password card", red, warningBackground, 4.5},
        {"accent text on the window", accentForeground, window, 4.5},
        {"accent text on a control", accentForeground, controlBackground, 4.5},
        {"accent mark on the chosen row", accentForeground, selectedBackground, 3.0},
        {"orange icon on the chosen row", orange, selectedBackground, 3.0},
    };
    for (const Palette& palette : palettes)
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(std::string(palette.name) + ": " + pair.what);
            const QColor colour = pair.colour(palette.palette);
            const QColor surface = pair.surface(palette.palette);
            // A failed expectation does not end the loop, so one run reports every pair that falls
            // short. A ratio of 4.4, for example, fails a text but is enough for a mark.
            EXPECT_GE(pixels::contrast(colour, surface), pair.least)
                << colour.name().toStdString() << " on " << surface.name().toStdString();
        }
}
