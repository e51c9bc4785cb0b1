#pragma once
// The release notes linked into the program: parsing, version comparison, and the start-up
// decision whether to greet the user with what's new. Pure functions, except the one parse of
// the embedded text.
#include <cstddef>
#include <string>
#include <vector>

namespace VeltoUI::Release {

struct Entry {
    std::string version;
    std::string headline;
    std::vector<std::string> changes;
};

std::vector<Entry> parseNotes(const std::string& text);
const std::vector<Entry>& embeddedNotes();
// -1 a older than b, 0 equal, 1 newer.
int compareVersions(const std::string& a, const std::string& b);
std::vector<Entry> entriesSince(const std::vector<Entry>& entries, const std::string& since, const std::string& upTo,
                                std::size_t limit);
// 2 what's new, 1 no greeting (tour not done), 0 nothing.
int decideGreeting(const std::string& current, const std::string& lastSeen, bool tourDone);
bool offerNewTour(bool tourDone, bool offered, bool started);

} // namespace VeltoUI::Release
