/*
 * Measures and draws UTF-8 text through Xft for one X connection at a time. painter() builds the
 * font and colours on the first call and hands out the cached object afterwards; it has no lock,
 * so calls must not overlap.
 */
#include "velto_platform/linux/x11_text_linux.h"

#include <memory>

namespace Velto::Platform::X11Text {
namespace {

std::unique_ptr<Painter> g_painter;

unsigned long pixel(Display* display, const char* name) {
    XColor exact{}, screen{};
    const int s = DefaultScreen(display);
    // `screen` holds the colour the display can really show, which may differ from the exact one;
    // black stands in when allocation fails.
    if (XAllocNamedColor(display, DefaultColormap(display, s), name, &screen, &exact)) return screen.pixel;
    return BlackPixel(display, s);
}

void colour(Display* display, const char* name, XftColor& out) {
    const int s = DefaultScreen(display);
    XftColorAllocName(display, DefaultVisual(display, s), DefaultColormap(display, s), name, &out);
}

} // namespace

int Painter::width(const std::string& utf8) const {
    if (font == nullptr || utf8.empty()) return 0;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8*>(utf8.data()), static_cast<int>(utf8.size()),
                       &extents);
    // The advance, not the inked width, so spaces at the end count too.
    return extents.xOff;
}

void Painter::draw(Drawable target, const XftColor& colour, int x, int y, const std::string& utf8) const {
    if (font == nullptr || utf8.empty()) return;
    const int s = DefaultScreen(display);
    XftDraw* draw = XftDrawCreate(display, target, DefaultVisual(display, s), DefaultColormap(display, s));
    if (draw == nullptr) return;
    XftDrawStringUtf8(draw, &colour, font, x, y, reinterpret_cast<const FcChar8*>(utf8.data()),
                      static_cast<int>(utf8.size()));
    XftDrawDestroy(draw);
}

const Painter* painter(Display* display) {
    if (display == nullptr) return nullptr;
    if (g_painter && g_painter->display == display) return g_painter.get();
    auto made = std::make_unique<Painter>();
    made->display = display;
    const int s = DefaultScreen(display);
    made->font = XftFontOpenName(display, s, "Noto Sans CJK JP,DejaVu Sans,sans-serif:pixelsize=14");
    // If this fails as well, the painter is still returned: width() then gives 0, draw() does
    // nothing and height() is 14.
    if (made->font == nullptr) made->font = XftFontOpenName(display, s, "sans-serif");
    colour(display, "#202020", made->text);
    colour(display, "#9a9a9a", made->grey);
    colour(display, "#ffffff", made->highlightText);
    made->background = pixel(display, "#f4f4f4");
    made->highlight = pixel(display, "#2a6fbd");
    made->border = pixel(display, "#808080");
    made->line = pixel(display, "#c8c8c8");
    // Destroys the previous Painter, so a pointer obtained for another connection must not be used
    // after this.
    g_painter = std::move(made);
    return g_painter.get();
}

} // namespace Velto::Platform::X11Text
