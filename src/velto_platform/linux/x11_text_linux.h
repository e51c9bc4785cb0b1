#pragma once
// Text for the windows we draw ourselves (tray menu, tooltip): one Xft font with Latin,
// Cyrillic and Japanese glyphs, and a few colours, opened once per connection.
#include <string>

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

namespace Velto::Platform::X11Text {

struct Painter {
    ::Display* display = nullptr;
    XftFont* font = nullptr;
    XftColor text{}, grey{}, highlightText{};
    unsigned long background = 0, highlight = 0, border = 0, line = 0;

    int height() const { return font ? font->ascent + font->descent : 14; }
    int ascent() const { return font ? font->ascent : 11; }
    int width(const std::string& utf8) const;
    // Draws with the baseline at y.
    void draw(Drawable target, const XftColor& colour, int x, int y, const std::string& utf8) const;
};

// The painter of this connection, made on first use; null when no font can be opened.
const Painter* painter(::Display* display);

} // namespace Velto::Platform::X11Text
