#include <QCoreApplication>
#include <gtest/gtest.h>

// The view model's results come back through the event loop, so every test runs inside one application
// object; no display is needed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
