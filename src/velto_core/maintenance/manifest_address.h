#pragma once
// Which addresses a downloaded manifest may send the program to.
#include <string>

namespace Update {

// True when a manifest read from manifestUrl may name address: an http or https address
// always, a file on this computer only when the manifest itself is a local file. Schemes are
// compared without regard to case, as the transfer library reads them.
bool manifestMayName(const std::string& manifestUrl, const std::string& address);

} // namespace Update
