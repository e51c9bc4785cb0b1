#pragma once
// UTF-8 <-> UTF-16 at the border with wide-text system calls. Every narrow string in the
// program is UTF-8; these never refuse text: ill-formed input becomes U+FFFD.
#include <string>
#include <string_view>

namespace Velto::Platform::Win32 {

// UTF-8 bytes (embedded NULs allowed) to UTF-16 code units.
std::u16string widen(std::string_view utf8);
// UTF-16 code units to UTF-8 bytes; an unpaired surrogate becomes EF BF BD.
std::string narrow(std::u16string_view utf16);

} // namespace Velto::Platform::Win32
