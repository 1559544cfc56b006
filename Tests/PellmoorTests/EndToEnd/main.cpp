#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include "DemonstrationHome.hpp"

// The real window on a real display (Xvfb, started by the CTest script), in one style and font so that the
// screenshots compare across machines. The scratch home is entered before the application object exists,
// so every folder the program derives from HOME and XDG_CONFIG_HOME lies inside it.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "The end-to-end tests need an X display; run them with "
                             "`ctest -R PellmoorEndToEnd`, which starts a virtual one.\n");
        return 1;
    }
    const e2e::DemonstrationHome& home = e2e::demonstrationHome();
    home.enter();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    if (!home.writeBackups())
        return 1;
    return RUN_ALL_TESTS();
}
