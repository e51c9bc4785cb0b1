// The benchmark draws its captures the way the tests do.
#include "../../tests/velto_app/ocr/engine/glyph_painter_helpers.cpp"
