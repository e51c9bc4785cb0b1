#pragma once
// The glyphs of a horizontal line with its kana set proportionally, as a page styled with
// font-feature-settings: "palt" sets them: HarfBuzz applies the face's palt positioning where the
// face has one; a face without it has each kana's advance trimmed to its ink and a side bearing on
// either hand, as palt tables trim them. Everything else keeps the face's own advance.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

namespace TestSupport {

// Each kana's ink keeps this share of the em clear on either side where the face has no palt:
// between the medians of Noto Sans and Serif CJK's palt-set kana (their advance less their ink,
// halved: 0.064 and 0.070 of the em).
inline constexpr double kProportionalBearing = 0.067;

struct PlacedGlyph {
    unsigned index = 0;
    int x = 0; // the glyph's origin, in pixels from the line's pen start
};

struct ProportionalLine {
    std::vector<PlacedGlyph> glyphs;
    int advance = 0; // the pen's end, in pixels
    bool palt = false; // set by the face's own palt positioning
};

inline bool hasFeature(hb_face_t* face, hb_tag_t table, hb_tag_t wanted) {
    unsigned total = hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(total);
    hb_ot_layout_table_get_feature_tags(face, table, 0, &total, tags.data());
    return std::find(tags.begin(), tags.end(), wanted) != tags.end();
}

inline bool kanaToTrim(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA && c != 0x30FB);
}

// `face` at the line's pixel size.
inline ProportionalLine proportionalGlyphs(FT_Face face, const std::string& utf8) {
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.c_str(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    ProportionalLine out;
    out.palt = hasFeature(hb_font_get_face(font), HB_OT_TAG_GPOS, HB_TAG('p', 'a', 'l', 't'));
    hb_feature_t palt;
    hb_feature_from_string("palt", -1, &palt);
    hb_shape(font, buffer, out.palt ? &palt : nullptr, out.palt ? 1 : 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // The clusters are byte offsets into the text: the character each glyph stands for.
    const auto codeAt = [&](unsigned byte) {
        const auto lead = static_cast<unsigned char>(utf8[byte]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; k < length && byte + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[byte + k] & 0x3F);
        return cp;
    };
    const double bearing = kProportionalBearing * 64.0 * static_cast<double>(face->size->metrics.x_ppem);
    long pen = 0; // 26.6
    for (unsigned i = 0; i < count; ++i) {
        long offset = positions[i].x_offset, advance = positions[i].x_advance;
        if (!out.palt && kanaToTrim(codeAt(infos[i].cluster)) &&
            FT_Load_Glyph(face, infos[i].codepoint, FT_LOAD_DEFAULT) == 0 && face->glyph->metrics.width > 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            const long trimmed = m.width + 2 * std::lround(bearing);
            if (trimmed < advance) offset = std::lround(bearing) - m.horiBearingX, advance = trimmed;
        }
        out.glyphs.push_back({infos[i].codepoint, static_cast<int>(std::lround((pen + offset) / 64.0))});
        pen += advance;
    }
    out.advance = static_cast<int>(std::lround(pen / 64.0));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    return out;
}

} // namespace TestSupport
