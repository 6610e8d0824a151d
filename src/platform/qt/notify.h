// Desktop notifications (org.freedesktop.Notifications on the session bus).
#pragma once
#include <string>

namespace qd {

// Shows a notice with the summary and body, named after the application `appName`.
// Returns false, showing nothing, when there is no session bus or no notification
// server answers on it; the call waits at most a few seconds for the server.
bool SendDesktopNotice(const std::string& appName, const std::string& summary,
                       const std::string& body);

} // namespace qd
