#pragma once

// Builds small OpenType fonts byte by byte, so the table reader can be shown each case.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace FontBuilder {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v);
void put32(Bytes& b, uint32_t v);
void set16(Bytes& b, std::size_t at, uint32_t v);

struct Segment {
    uint16_t start, end;
    int16_t delta;
    std::vector<uint16_t> glyphIds; // non-empty: mapped through the glyph id array
};
Bytes cmapFormat4(const std::vector<Segment>& segments);
Bytes cmapFormat12(const std::vector<std::vector<uint32_t>>& groups); // {start, end, glyph}
struct Encoding {
    uint16_t platform, encoding;
    Bytes subtable;
};
Bytes cmap(const std::vector<Encoding>& encodings);

// GSUB pieces.
Bytes coverage1(const std::vector<uint16_t>& glyphs);
Bytes coverage2(const std::vector<std::vector<uint16_t>>& ranges); // {start, end, startIndex}
Bytes singleSubst1(const Bytes& coverage, int16_t delta);
Bytes singleSubst2(const Bytes& coverage, const std::vector<uint16_t>& substitutes);
Bytes extension(uint16_t type, const Bytes& subtable);
struct Lookup {
    uint16_t type;
    std::vector<Bytes> subtables;
};
struct LangSys {
    std::string tag; // empty: the script's default
    uint16_t required = 0xFFFF;
    std::vector<uint16_t> features;
};
struct Script {
    std::string tag;
    std::vector<LangSys> langSys;
};
struct Feature {
    std::string tag;
    std::vector<uint16_t> lookups;
};
Bytes gsub(const std::vector<Script>& scripts, const std::vector<Feature>& features, const std::vector<Lookup>& lookups);

// Metric tables.
Bytes head(uint16_t unitsPerEm);
Bytes maxp(uint16_t glyphs);
Bytes hhea(int16_t ascender, int16_t descender, uint16_t longMetrics);
Bytes vhea(uint16_t longMetrics);
Bytes metrics(const std::vector<std::pair<uint16_t, int16_t>>& longMetrics, const std::vector<int16_t>& bearings);
Bytes os2(int16_t typoAscender, int16_t typoDescender);

// The font file: table directory and tables (tag, bytes).
Bytes font(const std::map<std::string, Bytes>& tables);

} // namespace FontBuilder
