/*
 * Runs LorewickApp in Qt's event loop; QApplication must be constructed first.
 */
#include <QApplication>

#include "Views/LorewickApp.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    LorewickApp lorewick;
    lorewick.show();
    return application.exec();
}
