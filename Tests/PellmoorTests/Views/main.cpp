#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include "ViewTestSupport.hpp"

// One application object for every test, on the offscreen platform, in one style, font and palette, so
// that the screenshots compare across machines.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QApplication::setPalette(viewtests::lightPalette());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
