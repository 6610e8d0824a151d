// Desktop notifications (org.freedesktop.Notifications on the session bus).
#pragma once
#include <string>

namespace qd {

// Hands a notice with the summary and body, named after the application `appName`, to
// the session bus and returns at once: the bus is reached and the server's answer
// awaited on a thread of their own, so a bus or a server that does not answer delays
// nothing. Whether the notice was shown is not known; it is lost when there is no bus,
// no server or no QCoreApplication, and dropped while many notices still wait for the
// server's answer. At the application's end, notices on their way get a short while to
// reach the server.
void SendDesktopNotice(const std::string& appName, const std::string& summary,
                       const std::string& body);

} // namespace qd
