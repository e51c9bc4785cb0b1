/*
 * Judges an address by its scheme alone, and lets a file address through only for a manifest that
 * is itself local.
 */
#include "velto_core/maintenance/manifest_address.h"

#include <strings.h>

namespace Update {

namespace {

bool hasScheme(const std::string& address, const char* scheme) {
    // With "://" included, "http" does not match an address that starts with "https".
    const std::string head = std::string(scheme) + "://";
    return address.size() >= head.size() && ::strncasecmp(address.c_str(), head.c_str(), head.size()) == 0;
}

} // namespace

bool manifestMayName(const std::string& manifestUrl, const std::string& address) {
    if (hasScheme(address, "http") || hasScheme(address, "https")) return true;
    return hasScheme(address, "file") && hasScheme(manifestUrl, "file");
}

} // namespace Update
