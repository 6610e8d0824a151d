// The one application object of the Qt test program, made on first use.
#pragma once
#include "platform/qt/application.h"

namespace qd::test {

inline Application* App() {
    static int argc = 1;
    static char name[] = "platform_qt_test";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return app;
}

} // namespace qd::test
