/*
 * Converts mock lines into the models that the word box and strip widgets draw, keeping tokens in
 * line order so that a surface or an index coming back from a widget leads to its mock token.
 */
#include "velto_app/tour/tour_scene_models.h"

namespace Tour {

std::vector<PopupInteraction::Word> popupWordsOf(const MockLine& line) {
    const std::string& text = line.text;
    std::vector<PopupInteraction::Word> words;
    std::size_t pos = 0;
    for (const MockToken& token : line.tokens) {
        std::size_t at = std::string::npos;
        if (token.surface.empty()) {
            if (pos <= text.size()) at = pos;
        } else {
            // Searching on from the end of the last token lets a repeated surface match its next
            // occurrence. For the text "ABCDE" with tokens "B" and "D" the pieces are A, B, C, D,
            // E; joined, the pieces give the whole line.
            at = text.find(token.surface, pos);
        }
        // A token that is not found is dropped and pos stays, so its stretch falls into the text
        // between words.
        if (at == std::string::npos) continue;
        if (at > pos) words.push_back({text.substr(pos, at - pos), false, -1, false});
        words.push_back({token.surface, true, -1, false});
        pos = at + token.surface.size();
    }
    if (pos < text.size()) words.push_back({text.substr(pos), false, -1, false});
    return words;
}

VeltoUI::Popups::Model popupOf(const MockLine& line, VeltoUI::PopupHost::Rect rect) {
    VeltoUI::Popups::Model model;
    model.rect = rect;
    model.vertical = false;
    model.line = line.text;
    model.words = popupWordsOf(line);
    return model;
}

std::string wordIdAt(const MockLine& line, std::string_view text) {
    for (const MockToken& token : line.tokens) {
        if (token.surface == text) return token.word;
    }
    return {};
}

VeltoUI::Strip::Line stripLineOf(const MockSet& set, const MockLine& line) {
    VeltoUI::Strip::Line strip;
    strip.text = line.text;
    // One strip token per mock token, known word or not: drawStrip uses the strip's token index
    // directly on line.tokens.
    for (const MockToken& mock : line.tokens) {
        VeltoUI::Strip::Token token;
        token.surface = mock.surface;
        if (const MockWord* word = set.word(mock.word)) {
            token.headword = word->dictionary_form;
            token.reading = word->kana_only ? std::string() : word->reading;
            // The strip's "dictionary word" mark: any entry id but 0.
            token.entryId = 1;
        }
        token.familiarity = 0;  // every pretend word is new
        token.lookupDays = 0;
        strip.tokens.push_back(std::move(token));
    }
    strip.noWords = strip.tokens.empty();
    return strip;
}

std::string inLanguage(const std::map<std::string, std::string>& texts, std::string_view language) {
    if (const auto own = texts.find(std::string(language)); own != texts.end() && !own->second.empty()) {
        return own->second;
    }
    if (const auto english = texts.find("en"); english != texts.end()) return english->second;
    // Reached when there is no "en" entry; the first text may itself be empty.
    if (!texts.empty()) return texts.begin()->second;
    return {};
}

} // namespace Tour
