/*
 * Reads the character model at a path, sorts the outcome into absent, damaged or ready, and words
 * that outcome for people to read.
 */
#include "velto_app/ocr/engine/character_model_state.h"

#include <filesystem>

#include "velto_app/ocr/engine/postprocess.h"
#include "velto_core/text/char_ngram.h"

namespace Velto::OCR::CharacterModelState {

Loaded load(const std::string& path) {
    Loaded out;
    std::error_code ec;
    // With ec passed, exists() reports failure instead of throwing, so a path that cannot be
    // examined counts as NoModel.
    if (path.empty() || !std::filesystem::exists(pathFromUtf8(path), ec)) return out;
    auto model = std::make_shared<TextModel::CharNgram>();
    // A file that is present but refused gives Damaged, and out.model stays null.
    if (!model->load(pathFromUtf8(path).string())) {
        out.decoding = Decoding::Damaged;
        return out;
    }
    out.decoding = Decoding::Beam;
    out.model = std::move(model);
    return out;
}

std::string describe(Decoding decoding, const std::string& path) {
    switch (decoding) {
    case Decoding::Beam: return "beam decoding with the character model " + path;
    case Decoding::Damaged: return "plain decoding: the character model " + path + " is damaged";
    case Decoding::NoModel: break;
    }
    return "plain decoding: no character model at " + path +
           " (it is made when the dictionaries are updated or downloaded)";
}

} // namespace Velto::OCR::CharacterModelState
