#pragma once
// Text from other X clients is untrusted bytes: ill-formed UTF-8 becomes U+FFFD.
#include <string>
#include <string_view>

namespace Velto::Platform::X11 {

std::string repairUtf8(std::string_view bytes);

} // namespace Velto::Platform::X11
