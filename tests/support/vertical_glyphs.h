#pragma once
// The glyphs of a text set top to bottom in a face, as a column sets it: HarfBuzz applies the
// face's vertical substitutions (、。「」ー turned or moved, small kana placed for a column).
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

namespace TestSupport {

inline std::vector<unsigned> verticalGlyphs(FT_Face face, const std::string& utf8) {
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.c_str(), static_cast<int>(utf8.size()), 0, static_cast<int>(utf8.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
    hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<unsigned> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) out.push_back(glyphs[i].codepoint);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    return out;
}

} // namespace TestSupport
