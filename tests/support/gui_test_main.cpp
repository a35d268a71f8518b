// Tests of the conversions and the pipeline load and save pictures, which needs an application
// object for the whole run (no window is made).
#include <QGuiApplication>

#include "gtest/gtest.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
