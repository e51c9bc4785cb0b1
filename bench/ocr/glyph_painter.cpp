// The benchmark draws its capture the way the tests do.
#include "../../tests/velto_app/ocr/engine/glyph_painter_helpers.cpp"
