// A notification area whose answers a test scripts, the test program's one application
// object and plain pictures for icons.
#pragma once
#include "controls/traybackend.h"
#include "controls/trshlapi.h"
#include "support/qtapp.h"
#include "support/qtwait.h"

#include <QColor>
#include <QImage>
#include <deque>
#include <string>
#include <vector>

namespace qd::test {

// A picture of one colour.
inline QImage Solid(QColor c, int side = 16) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

class ScriptedBackend : public TrayBackend {
public:
    struct Call {
        char op; // 'S' show, 'H' hide
        TrayIconContent content;
    };

    Result Show(const TrayIconContent& content) override {
        calls.push_back({'S', content});
        if (journal)
            *journal += 'S';
        Result answer = fallback;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        shown = answer == Result::Shown;
        return answer;
    }
    void Hide() override {
        calls.push_back({'H', {}});
        if (journal)
            *journal += 'H';
        shown = false;
    }
    bool InTray() const override { return shown && present; }
    bool Present() const override { return present; }
    bool ReportsPointer() const override { return true; }

    // What the user does, and the area coming back.
    void Send(TrayInput::Kind kind, int button = 0, QPoint at = {}) {
        emit input({kind, button, at});
    }
    void Appear() { emit trayAppeared(); }

    std::string Trace() const {
        std::string s;
        for (const Call& c : calls)
            s += c.op;
        return s;
    }

    std::vector<Call> calls;
    std::deque<Result> answers; // then `fallback`
    Result fallback = Result::Shown;
    bool present = true;
    bool shown = false;
    std::string* journal = nullptr; // every backend's calls, in order
};

// Installs scripted backends for every icon made while it lives.
class ScriptedBackends {
public:
    ScriptedBackends() {
        SetTrayBackendFactory([this] {
            auto backend = std::make_unique<ScriptedBackend>();
            backend->fallback = fallback;
            backend->journal = &journal;
            return backend;
        });
    }
    ~ScriptedBackends() { SetTrayBackendFactory(nullptr); }
    ScriptedBackends(const ScriptedBackends&) = delete;
    ScriptedBackends& operator=(const ScriptedBackends&) = delete;
    static ScriptedBackend& Of(const TTaskTrayIcon* icon) {
        return *static_cast<ScriptedBackend*>(icon->Backend());
    }

    TrayBackend::Result fallback = TrayBackend::Result::Shown; // for new backends
    std::string journal;
};

} // namespace qd::test
