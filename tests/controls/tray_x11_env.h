// A private X display for tests: Xvfb with a tray manager (trayer) and the application
// object on that display. Processes are started by the environment and stopped by
// process id, in the reverse order of their start. tray_x11_env.cpp also holds the main
// routine of the tests that use it.
#pragma once
#include "support/xvfb.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/types.h>

namespace qd::test {

class XEnv {
public:
    static XEnv& Instance();
    bool Start();
    void Stop();
    bool Ready() const { return ready_; }
    std::string Problem() const { return problem_; }

    bool StartTray(); // starts trayer and waits for it to own the tray selection
    void StopTray();
    void Pointer(int x, int y);
    void Xdotool(const std::string& args);

private:
    bool StartServer(); // a new Xvfb in place of any earlier one; exports its DISPLAY
    bool TrayOwned() const;
    std::string display_;
    std::unique_ptr<Xvfb> server_;
    pid_t trayer_ = 0;
    bool ready_ = false;
    std::string problem_ = "the X environment was not started";
};

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override { XEnv::Instance().Start(); }
    void TearDown() override { XEnv::Instance().Stop(); }
};

} // namespace qd::test
