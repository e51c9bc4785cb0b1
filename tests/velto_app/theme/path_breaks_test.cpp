// Long paths and addresses in a narrow column break after a slash, never between two.
#include <gtest/gtest.h>

#include "velto_app/theme/path_breaks.h"

namespace {

// Counts bytes, so a room of 14 means 14 characters of these ASCII values.
float oneUnitACharacter(const std::string& text) { return static_cast<float>(text.size()); }

TEST(PathBreaks, APathBreaksAfterASlashOnlyWhereTheColumnEnds) {
    const struct {
        const char* value;
        float room;
        const char* shown;
    } cases[] = {
        {"/home/learner/.local/share", 100, "/home/learner/.local/share"},
        {"/home/learner/.local/share", 14, "/home/learner/\n.local/share"},
        {"https://veltoscope.invalid/", 100, "https://veltoscope.invalid/"},
        {"https://veltoscope.invalid/", 10, "https://\nveltoscope.invalid/"},
        {"https://veltoscope.invalid/", 3, "https://\nveltoscope.invalid/"},
        {"file:///usr/share/edict", 10, "file:///\nusr/share/\nedict"},
        {"nopath", 2, "nopath"},
        {"/a/b", 0, "/a/b"},
        {"", 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PathBreaks::broken(c.value, c.room, oneUnitACharacter), c.shown) << c.value << " in " << c.room;
}

} // namespace
