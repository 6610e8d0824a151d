// The main routine of the Qt tests: the program's application object, offscreen unless a
// platform is chosen (test discovery runs the binary without the test's environment). A
// test that needs another set-up (a display of its own, a private session bus) defines
// its own main(), which the linker then takes instead of this one.
#include "platform/qt/application.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qd::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
