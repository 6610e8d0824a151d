// A notification-area shell whose answers a test scripts, and the test program's one
// application object.
#pragma once
#include "controls/TrShlApi.h"
#include "platform/qt/application.h"
#include "platform/qt/shelltray.h"
#include "support/qtwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <deque>
#include <string>
#include <vector>

namespace qd::test {

inline Application* App() {
    static int argc = 1;
    static char name[] = "tray_test";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return app;
}

class ScriptedShell : public shell::TrayShell {
public:
    struct Call {
        DWORD message;
        shell::NOTIFYICONDATAA data;
    };

    bool Notify(DWORD message, const shell::NOTIFYICONDATAA& data, DWORD& error) override {
        calls.push_back({message, data});
        DWORD answer = fallback;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer) {
            error = answer;
            return false;
        }
        return true;
    }
    bool IsDocked(HWND, UINT) const override { return docked; }

    // "A" add, "M" modify, "D" delete, in call order.
    std::string Trace() const {
        std::string s;
        for (const Call& c : calls)
            s += c.message == shell::NIM_ADD ? 'A' : c.message == shell::NIM_MODIFY ? 'M' : 'D';
        return s;
    }

    std::vector<Call> calls;
    std::deque<DWORD> answers; // 0 = success, else the error; then `fallback`
    DWORD fallback = 0;
    bool docked = true;
};

} // namespace qd::test
