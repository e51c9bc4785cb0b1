/*
 * Fills an atlas with the bundled fonts, adding the vertical-form setup on request.
 */
#include "velto_app/app/ui_fonts.h"

#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/jtext_widget.h"

namespace VeltoUI::UiFonts {

ImFont* load(ImFontAtlas* atlas, float pixelSize, bool verticalGlyphs) {
    // Drops fonts loaded earlier, so ImFont pointers previously taken from this atlas become
    // invalid.
    atlas->Clear();
    return Fonts::addBundled(atlas, pixelSize, verticalGlyphs ? Fonts::FontSetup(&JText::installVerticalFont)
                                                              : Fonts::FontSetup());
}

} // namespace VeltoUI::UiFonts
