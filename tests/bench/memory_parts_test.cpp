// The road bench's account of what a program's resident memory is made of.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "capture_road/memory_parts.h"

namespace MemoryPartsTest {
namespace {

using MemoryParts::Kind;

// Pins the classification by path. Shared memory such as the SYSV and memfd rows counts as
// anonymous although its path starts with a slash. libGLX_mesa is software GL while plain libGL is
// code, so matching on "libGL" alone would fail here.
TEST(MemoryParts, EachMappingCountsAsItsKind) {
    const std::string program = "/tmp/velto-road-x/prefix/bin/velto_app";
    const struct {
        const char* path;
        Kind kind;
    } cases[] = {
        {"", Kind::Anonymous},
        {"[heap]", Kind::Anonymous},
        {"[stack]", Kind::Anonymous},
        {"/SYSV00000000 (deleted)", Kind::Anonymous},
        {"/memfd:xshmfence (deleted)", Kind::Anonymous},
        {"/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", Kind::SoftwareGl},
        {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", Kind::SoftwareGl},
        {"/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0.0.0", Kind::SoftwareGl},
        {"/usr/lib/x86_64-linux-gnu/libonnxruntime.so.1", Kind::Code},
        {"/usr/lib/x86_64-linux-gnu/libGL.so.1.7.0", Kind::Code},
        {"/tmp/velto-road-x/prefix/bin/velto_app", Kind::Code},
        {"/home/a/.local/share/Veltoscope/db/corpus.words", Kind::File},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", Kind::File},
    };
    // The path is printed on failure because all rows share this one expectation.
    for (const auto& c : cases) EXPECT_EQ(MemoryParts::kindOf(c.path, program), c.kind) << c.path;
}

// Only the Rss lines may add up, not the address ranges: the nameless mapping spans 1024 kB but
// has 64 resident. The Size and VmFlags lines check that other fields are passed over.
TEST(MemoryParts, SumsTheResidentPagesOfEachKind) {
    std::istringstream map(
        "55d0c000-55d0d000 r--p 00000000 fd:01 123 /opt/v/velto_app\n"
        "Size:                  4 kB\n"
        "Rss:                   4 kB\n"
        "VmFlags: rd mr mw me dw sd\n"
        "55d0e000-55d2e000 rw-p 00000000 00:00 0                          [heap]\n"
        "Rss:                 128 kB\n"
        "7f00000000-7f00100000 rw-p 00000000 00:00 0 \n"
        "Rss:                  64 kB\n"
        "7f10000000-7f20000000 r-xp 00000000 fd:01 456 /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1\n"
        "Rss:                2048 kB\n"
        "7f30000000-7f30100000 r--s 00000000 fd:01 789 /data/corpus.words\n"
        "Rss:                  16 kB\n");
    const MemoryParts::Parts parts = MemoryParts::parse(map, "/opt/v/velto_app");
    EXPECT_TRUE(parts.read);
    EXPECT_EQ(parts.codeKb, 4);
    // The heap's 128 and the nameless mapping's 64 together.
    EXPECT_EQ(parts.anonymousKb, 192);
    EXPECT_EQ(parts.softwareGlKb, 2048);
    EXPECT_EQ(parts.filesKb, 16);

    // Empty input must report that nothing was read, so that it can be told from a program with
    // sums of zero.
    std::istringstream none("");
    EXPECT_FALSE(MemoryParts::parse(none, "/opt/v/velto_app").read);
}

} // namespace
} // namespace MemoryPartsTest
