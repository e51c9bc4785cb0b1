#include <gtest/gtest.h>

#include <string>

#include "velto_core/importers/edict_importer.h"

namespace {

// A file whose last entry has no line break is read to its end once (the reading started the
// text over from its first line, for ever).
TEST(EdictParse, ALastLineWithoutABreakEndsTheText) {
    const std::string text = "\xe6\x97\xa5\xe6\x9c\xac [\xe3\x81\xab\xe3\x81\xbb\xe3\x82\x93] /(n) Japan/(P)/\n"
                             "\xe7\x8c\xab [\xe3\x81\xad\xe3\x81\x93] /(n) cat/(P)/";
    const auto entries = Import::parseEdict(text, "two.utf8");
    ASSERT_EQ(entries.size(), 2u);
}

} // namespace
