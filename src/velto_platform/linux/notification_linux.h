#pragma once
// Desktop notifications through the freedesktop notification service on the session bus.
#include <string>

namespace Velto::Platform::Notification {

// Hands the notification to the service; false when no session bus or no service is there.
bool send(const std::string& appName, const std::string& title, const std::string& text);

} // namespace Velto::Platform::Notification
