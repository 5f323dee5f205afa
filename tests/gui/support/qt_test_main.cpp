// The main of the in-process tests: the application object is initialised once, as the
// program does, on Qt's offscreen platform unless another is set.

#include <gtest/gtest.h>

#include <QtGlobal>

#include "appkit/application.h"
#include "appkit/form.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    appkit::RequireDerivedFormResource = true;
    appkit::Application.Initialize();
    return RUN_ALL_TESTS();
}
