// The program's application object in Qt tests: made by the Qt test main routine
// (qtmain.cpp) before any test runs.
#pragma once
#include "platform/qt/application.h"

namespace qd::test {

inline Application* App() {
    return Application::Instance();
}

} // namespace qd::test
