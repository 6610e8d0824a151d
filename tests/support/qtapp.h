// The program's application object in Qt tests: the one the Qt test main routine
// (qtmain.cpp) made before any test ran, or, in a test with a main() of its own, one made
// on first use.
#pragma once
#include "platform/qt/application.h"

#include <errno.h>

namespace qd::test {

inline Application* App() {
    if (Application* app = Application::Instance())
        return app;
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    return new Application(argc, argv);
}

} // namespace qd::test
