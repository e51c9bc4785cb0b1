#include "velto_app/ocr/rules/look_alikes/context_twins.h"

#include <string_view>
#include <unordered_map>

#include "velto_app/ocr/rules/look_alikes/char_script.h"

namespace Velto::OCR::ContextTwins {

namespace {

using CharScript::Script;
using CharScript::scriptOf;

// A katakana and the kanji (or hiragana) drawn like it.
const std::unordered_map<char32_t, char32_t>& twinOfKatakana() {
    static const std::unordered_map<char32_t, char32_t> table{
        {U'カ', U'力'}, {U'ロ', U'口'}, {U'タ', U'夕'}, {U'ニ', U'二'}, {U'ト', U'卜'}, {U'ヘ', U'へ'}};
    return table;
}

// Kanji that end no katakana word, and the katakana drawn like each.
const std::unordered_map<char32_t, char32_t>& katakanaAtWordEnd() {
    static const std::unordered_map<char32_t, char32_t> table{
        {U'卜', U'ト'}, {U'二', U'ニ'}, {U'口', U'ロ'}, {U'夕', U'タ'}};
    return table;
}

bool numeral(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９') ||
           std::u32string_view(U"一二三四五六七八九十百千万何数幾").find(c) != std::u32string_view::npos;
}

struct Neighbours {
    char32_t before = 0;
    char32_t after = 0;
    Script previous = Script::Other;
    Script next = Script::Other;
};

// A lone katakana among kanji (and hiragana): its kanji or hiragana twin, else 0.
char32_t twinAmongKanji(const std::u32string& text, std::size_t at, const Neighbours& n,
                        const std::vector<CharChoice>* choices, const LineDecoder* decoder) {
    const char32_t c = text[at];
    const auto it = twinOfKatakana().find(c);
    if (it == twinOfKatakana().end() || n.previous == Script::Katakana || n.next == Script::Katakana) return 0;
    const auto japaneseOrEdge = [](Script s, char32_t x) {
        return s == Script::Kanji || s == Script::Hiragana || CharScript::boundary(x);
    };
    if (!japaneseOrEdge(n.previous, n.before) || !japaneseOrEdge(n.next, n.after)) return 0;
    const char32_t twin = it->second;
    if (twin == U'へ') {
        // The particle: after a word of kanji or hiragana.
        return n.previous == Script::Kanji || n.previous == Script::Hiragana ? twin : 0;
    }
    if (c == U'カ' && numeral(n.before)) return 0;
    if (n.previous == Script::Kanji && n.next == Script::Kanji) return twin;
    if (n.previous != Script::Kanji && n.next != Script::Kanji) return 0;
    if (choices == nullptr || probabilityOf(*choices, twin) > 0.0f) return twin;
    // In small text some faces' kanji never reach the recogniser's choices: the word the kanji
    // side makes with each (二人 or ニ人, 口調 or ロ調) speaks instead. Only for the kanji: the
    // model weighs a kanji it knows little of by how rare it is, so its doubt keeps the katakana.
    return decoder != nullptr && decoder->winWith(text, at, twin) > kTextWin ? twin : 0;
}

} // namespace

std::u32string settled(const std::u32string& text, const LineChoices& choices, const LineDecoder* decoder) {
    const bool weighed = choices.size() == text.size();
    std::u32string out = text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        Neighbours n;
        n.before = i > 0 ? text[i - 1] : 0;
        n.after = i + 1 < text.size() ? text[i + 1] : 0;
        n.previous = scriptOf(n.before);
        n.next = scriptOf(n.after);
        const std::vector<CharChoice>* mine = weighed ? &choices[i] : nullptr;
        if (const char32_t twin = twinAmongKanji(text, i, n, mine, decoder); twin != 0) {
            out[i] = twin;
            continue;
        }
        const auto end = katakanaAtWordEnd().find(c);
        if (end != katakanaAtWordEnd().end() && n.previous == Script::Katakana && CharScript::boundary(n.after)) {
            out[i] = end->second;
            continue;
        }
        const float use = mine != nullptr ? probabilityOf(*mine, U'用') : 0.0f;
        if (c == U'川' && use > 0.0f && (n.previous != Script::Other || n.next != Script::Other) &&
            use >= kUseShare * probabilityOf(*mine, U'川')) {
            out[i] = U'用';
        }
    }
    return out;
}

} // namespace Velto::OCR::ContextTwins
