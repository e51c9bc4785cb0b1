#pragma once
// Whether recognition decodes with the character model (a beam search weighed by how Japanese
// text goes on) or plainly, and the line that says so in the log and the session report.
#include <memory>
#include <string>

namespace TextModel { class CharNgram; }

namespace Velto::OCR::CharacterModelState {

enum class Decoding { Beam, NoModel, Damaged };

struct Loaded {
    Decoding decoding = Decoding::NoModel;
    std::shared_ptr<TextModel::CharNgram> model; // set for Beam
};

// Reads the character model at `path` (UTF-8).
Loaded load(const std::string& path);

// "beam decoding with the character model <path>", or why decoding is plain.
std::string describe(Decoding decoding, const std::string& path);

} // namespace Velto::OCR::CharacterModelState
