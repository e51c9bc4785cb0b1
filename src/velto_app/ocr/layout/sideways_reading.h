#pragma once
// Whether a stretch of a column is Latin set sideways, by how the recogniser reads it turned
// back and as it stands. Kana of a letter's size stand where letters stand too (い, つ, ロ, the
// strokes of こ); turned, they read as nothing sure, or as Latin less sure than they read
// upright. A run of Latin reads surely turned back and poorly upright.
#include <string>

#include "velto_app/ocr/engine/postprocess.h"

namespace Velto::OCR::SidewaysReading {

// Latin letters and digits, half-width or full-width, with the marks found inside such words
// (Wi-Fi, 3.5, AT&T); at least one letter or digit.
bool latin(const std::string& text);

// The turned reading is Latin and sure, of two letters or digits at least, not all strokes (1,
// l, I, i: what a kana's stroke turned reads as): worth reading the stretch upright to compare.
bool sureLatin(const RecText& turned);

// How surely the recogniser read the stretch upright: per character, what it gave the
// character read and its twins of another size (っ against つ, ２ against 2) together.
float uprightCertainty(const RecText& upright);

// The stretch reads as Latin turned back more surely than as it stands.
bool readsSideways(const RecText& turned, const RecText& upright);

} // namespace Velto::OCR::SidewaysReading
