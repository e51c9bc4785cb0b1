/*
 * Writes OpenType tables as big-endian byte vectors and assembles them into a font file in memory.
 * Small pieces are built first and nested by value: coverage goes into substitutions, those into
 * lookups, and lookups into the GSUB table, while character map subtables go into a cmap. The last
 * step takes finished tables by tag and puts a directory in front of them. Offsets are computed
 * from the sizes of the pieces before these are appended, so the order of appending must match the
 * order in which offsets were given out. Input is written as given, without sorting or validation,
 * which lets callers build unusual tables.
 */
#include "font_builder_helpers.h"

namespace FontBuilder {

// Appends the low 16 bits, high byte first. Higher bits are dropped without notice, so a count or
// offset above 65535 would be stored wrapped.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// Overwrites two bytes already in the buffer, for values known only later or fields in a
// zero-filled table. Both at and at + 1 must lie inside the buffer, since the indexing is
// unchecked.
void set16(Bytes& b, std::size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

namespace {

// Tags take exactly four bytes: shorter ones are padded with spaces and longer ones cut.
void putTag(Bytes& b, const std::string& tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(i < static_cast<int>(tag.size()) ? tag[static_cast<std::size_t>(i)] : ' '));
}

void append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

} // namespace

// Builds a format 4 subtable from parallel arrays of segment ends, starts, deltas and range
// offsets, followed by the shared glyph id array. Segments should come sorted by end, as the
// format requires; they are not sorted here.
Bytes cmapFormat4(const std::vector<Segment>& segments)
{
    std::vector<Segment> segs = segments;
    // The format requires a last segment at 0xFFFF. Delta 1 takes it to 0xFFFF + 1, which wraps to
    // glyph 0, so it maps nothing.
    segs.push_back({0xFFFF, 0xFFFF, 1, {}});
    const uint16_t n = static_cast<uint16_t>(segs.size());
    Bytes b;
    put16(b, 4);
    put16(b, 0); // length, patched below
    put16(b, 0);
    // The format stores twice the segment count. The three binary search fields after it are left
    // at zero.
    put16(b, n * 2);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    for (const auto& s : segs)
        put16(b, s.end);
    // Padding word that the format places between the end and start arrays.
    put16(b, 0);
    for (const auto& s : segs)
        put16(b, s.start);
    for (const auto& s : segs)
        put16(b, static_cast<uint16_t>(s.delta));
    // idRangeOffset: from this entry to the segment's part of the glyph id array that follows.
    std::vector<uint16_t> glyphArray;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        // An offset of 0 tells the reader to use the delta alone instead of the glyph id array.
        if (segs[i].glyphIds.empty()) {
            put16(b, 0);
            continue;
        }
        // The offset counts bytes from its own position, so it must skip the remaining offset
        // entries and the ids already queued. For the first of two segments with nothing queued
        // that is 2 * (2 + 0) = 4.
        const std::size_t entriesLeft = segs.size() - i;
        put16(b, static_cast<uint16_t>(2 * (entriesLeft + glyphArray.size())));
        glyphArray.insert(glyphArray.end(), segs[i].glyphIds.begin(), segs[i].glyphIds.end());
    }
    for (uint16_t g : glyphArray)
        put16(b, g);
    set16(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

// Each group must hold three values. The length is a 16-byte header plus 12 bytes per group, so
// two groups give 40. Groups keep the caller's order, even when unsorted.
Bytes cmapFormat12(const std::vector<std::vector<uint32_t>>& groups)
{
    Bytes b;
    put16(b, 12);
    put16(b, 0);
    put32(b, static_cast<uint32_t>(16 + 12 * groups.size()));
    put32(b, 0);
    put32(b, static_cast<uint32_t>(groups.size()));
    for (const auto& g : groups) {
        put32(b, g[0]);
        put32(b, g[1]);
        put32(b, g[2]);
    }
    return b;
}

Bytes cmap(const std::vector<Encoding>& encodings)
{
    Bytes b;
    put16(b, 0);
    put16(b, static_cast<uint32_t>(encodings.size()));
    // Subtables start after the 4-byte header and the 8-byte records, and offsets count from the
    // start of the table. With two encodings the first subtable is at 20.
    uint32_t offset = static_cast<uint32_t>(4 + 8 * encodings.size());
    for (const auto& e : encodings) {
        put16(b, e.platform);
        put16(b, e.encoding);
        put32(b, offset);
        offset += static_cast<uint32_t>(e.subtable.size());
    }
    for (const auto& e : encodings)
        append(b, e.subtable);
    return b;
}

// A glyph's position in the list is its coverage index, which selects the matching entry in a
// substitute array.
Bytes coverage1(const std::vector<uint16_t>& glyphs)
{
    Bytes b;
    put16(b, 1);
    put16(b, static_cast<uint32_t>(glyphs.size()));
    for (uint16_t g : glyphs)
        put16(b, g);
    return b;
}

// Each range must hold three values. The third is the coverage index of its first glyph: in {40,
// 42, 0} glyph 41 has index 1.
Bytes coverage2(const std::vector<std::vector<uint16_t>>& ranges)
{
    Bytes b;
    put16(b, 2);
    put16(b, static_cast<uint32_t>(ranges.size()));
    for (const auto& r : ranges) {
        put16(b, r[0]);
        put16(b, r[1]);
        put16(b, r[2]);
    }
    return b;
}

// Substitutes by adding delta to each covered glyph id, so delta 10 turns 20 into 30. The coverage
// follows the fixed 6-byte header, hence the offset 6.
Bytes singleSubst1(const Bytes& coverage, int16_t delta)
{
    Bytes b;
    put16(b, 1);
    put16(b, 6);
    put16(b, static_cast<uint16_t>(delta));
    append(b, coverage);
    return b;
}

// Substitutes by coverage index, so substitutes needs one entry per covered glyph, in coverage
// order. The coverage comes after the array, at 8 when there is one substitute.
Bytes singleSubst2(const Bytes& coverage, const std::vector<uint16_t>& substitutes)
{
    Bytes b;
    put16(b, 2);
    put16(b, static_cast<uint32_t>(6 + 2 * substitutes.size()));
    put16(b, static_cast<uint32_t>(substitutes.size()));
    for (uint16_t g : substitutes)
        put16(b, g);
    append(b, coverage);
    return b;
}

// Wraps a subtable behind a 32-bit offset together with its real lookup type. The offset is 8, the
// size of this header.
Bytes extension(uint16_t type, const Bytes& subtable)
{
    Bytes b;
    put16(b, 1);
    put16(b, type);
    put32(b, 8);
    append(b, subtable);
    return b;
}

// Lays out the script, feature and lookup lists one after another. Offsets count from the start of
// the enclosing table or list, so each list can be built alone and appended unchanged. Feature and
// lookup indexes are not checked, which allows references to entries that do not exist.
Bytes gsub(const std::vector<Script>& scripts, const std::vector<Feature>& features, const std::vector<Lookup>& lookups)
{
    // Script list.
    Bytes scriptList;
    put16(scriptList, static_cast<uint32_t>(scripts.size()));
    std::vector<Bytes> scriptTables;
    for (const auto& s : scripts) {
        Bytes t;
        // The untagged entry becomes the script's default; if there were several, the last would
        // be used.
        const LangSys* def = nullptr;
        std::vector<const LangSys*> named;
        for (const auto& l : s.langSys) {
            if (l.tag.empty())
                def = &l;
            else
                named.push_back(&l);
        }
        std::vector<Bytes> bodies;
        // Writes one language system. A required value of 0xFFFF means that it has no required
        // feature.
        auto body = [](const LangSys& l) {
            Bytes lb;
            put16(lb, 0);
            put16(lb, l.required);
            put16(lb, static_cast<uint32_t>(l.features.size()));
            for (uint16_t f : l.features)
                put16(lb, f);
            return lb;
        };
        // Bodies follow a 4-byte header and 6 bytes per named entry. With a one-feature default (8
        // bytes) and one named system, the default is at 10 and the named one at 18.
        uint32_t offset = static_cast<uint32_t>(4 + 6 * named.size());
        Bytes head;
        // Offset 0 marks a script without a default language system.
        put16(head, def ? offset : 0);
        if (def) {
            bodies.push_back(body(*def));
            offset += static_cast<uint32_t>(bodies.back().size());
        }
        put16(head, static_cast<uint32_t>(named.size()));
        for (const LangSys* l : named) {
            putTag(head, l->tag);
            put16(head, offset);
            bodies.push_back(body(*l));
            offset += static_cast<uint32_t>(bodies.back().size());
        }
        t = head;
        for (const auto& bd : bodies)
            append(t, bd);
        scriptTables.push_back(t);
    }
    uint32_t offset = static_cast<uint32_t>(2 + 6 * scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        putTag(scriptList, scripts[i].tag);
        put16(scriptList, offset);
        offset += static_cast<uint32_t>(scriptTables[i].size());
    }
    for (const auto& t : scriptTables)
        append(scriptList, t);

    // Feature list.
    Bytes featureList;
    put16(featureList, static_cast<uint32_t>(features.size()));
    offset = static_cast<uint32_t>(2 + 6 * features.size());
    std::vector<Bytes> featureTables;
    for (const auto& f : features) {
        Bytes t;
        put16(t, 0);
        put16(t, static_cast<uint32_t>(f.lookups.size()));
        for (uint16_t l : f.lookups)
            put16(t, l);
        putTag(featureList, f.tag);
        put16(featureList, offset);
        offset += static_cast<uint32_t>(t.size());
        featureTables.push_back(t);
    }
    for (const auto& t : featureTables)
        append(featureList, t);

    // Lookup list.
    Bytes lookupList;
    put16(lookupList, static_cast<uint32_t>(lookups.size()));
    // Lookups are found by index and carry no tag, so each takes only a 2-byte offset, against 6
    // bytes for a script or feature record.
    offset = static_cast<uint32_t>(2 + 2 * lookups.size());
    std::vector<Bytes> lookupTables;
    for (const auto& l : lookups) {
        Bytes t;
        put16(t, l.type);
        put16(t, 0);
        put16(t, static_cast<uint32_t>(l.subtables.size()));
        uint32_t subOffset = static_cast<uint32_t>(6 + 2 * l.subtables.size());
        for (const auto& s : l.subtables) {
            put16(t, subOffset);
            subOffset += static_cast<uint32_t>(s.size());
        }
        for (const auto& s : l.subtables)
            append(t, s);
        put16(lookupList, offset);
        offset += static_cast<uint32_t>(t.size());
        lookupTables.push_back(t);
    }
    for (const auto& t : lookupTables)
        append(lookupList, t);

    // Version 1.0 and three offsets make a 10-byte header, so the script list starts at 10.
    Bytes b;
    put16(b, 1);
    put16(b, 0);
    put16(b, 10);
    put16(b, static_cast<uint32_t>(10 + scriptList.size()));
    put16(b, static_cast<uint32_t>(10 + scriptList.size() + featureList.size()));
    append(b, scriptList);
    append(b, featureList);
    append(b, lookupList);
    return b;
}

// Full-length table with only the units per em filled in, at byte 18; the other fields stay zero.
Bytes head(uint16_t unitsPerEm)
{
    Bytes b(54, 0);
    set16(b, 18, unitsPerEm);
    return b;
}

Bytes maxp(uint16_t glyphs)
{
    Bytes b(6, 0);
    set16(b, 4, glyphs);
    return b;
}

// The last field says how many glyphs have their own advance in the matching metrics table, so it
// must agree with what metrics() was given.
Bytes hhea(int16_t ascender, int16_t descender, uint16_t longMetrics)
{
    Bytes b(36, 0);
    set16(b, 4, static_cast<uint16_t>(ascender));
    set16(b, 6, static_cast<uint16_t>(descender));
    set16(b, 34, longMetrics);
    return b;
}

Bytes vhea(uint16_t longMetrics)
{
    Bytes b(36, 0);
    set16(b, 34, longMetrics);
    return b;
}

// Pairs of advance and bearing come first, then bare bearings for the remaining glyphs, which
// share the last pair's advance. Serves both horizontal and vertical metrics.
Bytes metrics(const std::vector<std::pair<uint16_t, int16_t>>& longMetrics, const std::vector<int16_t>& bearings)
{
    Bytes b;
    for (const auto& [advance, bearing] : longMetrics) {
        put16(b, advance);
        put16(b, static_cast<uint16_t>(bearing));
    }
    for (int16_t bearing : bearings)
        put16(b, static_cast<uint16_t>(bearing));
    return b;
}

Bytes os2(int16_t typoAscender, int16_t typoDescender)
{
    Bytes b(78, 0);
    set16(b, 68, static_cast<uint16_t>(typoAscender));
    set16(b, 70, static_cast<uint16_t>(typoDescender));
    return b;
}

// The map iterates in tag order, which gives the sorted directory the format calls for.
Bytes font(const std::map<std::string, Bytes>& tables)
{
    Bytes b;
    put32(b, 0x00010000);
    put16(b, static_cast<uint32_t>(tables.size()));
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    // Table data begins after the 12-byte header and 16 bytes per record, at 60 for three tables.
    uint32_t offset = static_cast<uint32_t>(12 + 16 * tables.size());
    std::vector<const Bytes*> bodies;
    for (const auto& [tag, bytes] : tables) {
        putTag(b, tag);
        // Checksums are left at zero.
        put32(b, 0);
        put32(b, offset);
        put32(b, static_cast<uint32_t>(bytes.size()));
        // The record keeps the true length, while the next offset is rounded up to a multiple of
        // 4: a 6-byte table takes up 8.
        offset += static_cast<uint32_t>((bytes.size() + 3) & ~std::size_t{3});
        bodies.push_back(&bytes);
    }
    for (const Bytes* body : bodies) {
        append(b, *body);
        // Must pad exactly as the offsets above assume, or later tables would not be where the
        // directory says.
        while (b.size() % 4)
            b.push_back(0);
    }
    return b;
}

} // namespace FontBuilder
