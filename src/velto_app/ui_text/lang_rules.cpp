// Plural categories, placeholder scanning and filling, the pseudo language, the source form
// of a phrase and the lookup with a fallback language. All pure.
#include "velto_app/ui_text/lang.h"
#include "velto_app/ui_text/lang_helpers.h"

namespace VeltoUI::Lang {

namespace {

// Look-alike letters for the pseudo language, indexed by the letter's place in A-Z / a-z.
const char* const kUpper[26] = {"Á", "Β", "Ç", "Ð", "É", "£", "Б", "Η", "Í", "Ĩ", "Κ", "Λ", "Μ",
                                "Ñ", "Ö", "Ρ", "Ọ", "Я", "§", "Τ", "Ü", "Ũ", "Ш", "Χ", "Ý", "Ζ"};
// Strings rather than characters, because each look-alike takes several bytes in UTF-8.
const char* const kLower[26] = {"á", "β", "ç", "ð", "é", "ƒ", "ɡ", "η", "í", "ĩ", "κ", "ℓ", "м",
                                "ñ", "ö", "р", "φ", "г", "§", "т", "ü", "ν", "ω", "х", "ý", "ζ"};

// The placeholder scan shared by placeholdersOf, fill and pseudo. Walks the text and calls
// onByte(i) for every ordinary byte and onPlaceholder(begin, end, name) for every placeholder
// (end one past its "}").
template <typename OnByte, typename OnPlaceholder>
void scan(std::string_view text, OnByte onByte, OnPlaceholder onPlaceholder) {
    bool closersLeft = true;  // false once a "{" found no "}" after it
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{' && closersLeft && i + 1 < text.size()) {
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) {
                // Stops further searches: no "}" lies ahead of this point, so a long run of "{"
                // does not rescan the rest of the text each time.
                closersLeft = false;
            } else {
                const std::string_view name = text.substr(i + 1, close - i - 1);
                // After a bad name only the "{" itself is passed on and the scan resumes at the
                // next byte. In "{a {b}" the first brace is thus ordinary text and "{b}" is still
                // found.
                if (detail::validPlaceholderName(name)) {
                    onPlaceholder(i, close + 1, name);
                    i = close + 1;
                    continue;
                }
            }
        }
        onByte(i);
        ++i;
    }
}

template <typename Pairs>
std::string fillWith(std::string_view text, const Pairs& values) {
    std::string out;
    out.reserve(text.size() + 16);
    scan(
        text, [&](std::size_t i) { out += text[i]; },
        [&](std::size_t begin, std::size_t end, std::string_view name) {
            // A "key:" placeholder stays as written whatever the values hold, and so does a name
            // without a value.
            if (name.substr(0, 4) != "key:") {
                for (const auto& pair : values) {
                    if (std::string_view(pair.first) == name) {
                        // The first pair with the name wins. The inserted value is not scanned
                        // again, so braces inside it stay plain text.
                        out += pair.second;
                        return;
                    }
                }
            }
            out += text.substr(begin, end - begin);
        });
    return out;
}

} // namespace

const char* categoryName(PluralCategory category) {
    // Switches on the number so that a value outside the enum also gets a name, "other".
    switch (static_cast<int>(category)) {
    case 0: return "one";
    case 1: return "few";
    case 2: return "many";
    default: return "other";
    }
}

std::vector<PluralCategory> categoriesOf(PluralRule rule) {
    // Russian has no "other" here: the parser refuses that form, and status() does not ask for it.
    if (rule == PluralRule::ru) return {PluralCategory::one, PluralCategory::few, PluralCategory::many};
    return {PluralCategory::one, PluralCategory::other};
}

PluralCategory category(PluralRule rule, std::int64_t n) {
    // The magnitude, with the most negative count mapped to 2^63 without overflow.
    const std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1u : static_cast<std::uint64_t>(n);
    if (rule == PluralRule::ru) {
        const std::uint64_t m10 = m % 10;
        const std::uint64_t m100 = m % 100;
        // The last two digits overrule the last one: 21 is "one" but 11 is "many"; 22 is "few" but
        // 12 and 112 are "many".
        if (m10 == 1 && m100 != 11) return PluralCategory::one;
        if (m10 >= 2 && m10 <= 4 && !(m100 >= 12 && m100 <= 14)) return PluralCategory::few;
        return PluralCategory::many;
    }
    return m == 1 ? PluralCategory::one : PluralCategory::other;
}

// Names come in order of first appearance, each once.
std::vector<std::string> placeholdersOf(std::string_view text) {
    std::vector<std::string> names;
    scan(
        text, [](std::size_t) {},
        [&](std::size_t, std::size_t, std::string_view name) {
            for (const auto& known : names) {
                if (known == name) return;
            }
            names.emplace_back(name);
        });
    return names;
}

std::string fill(std::string_view text, std::initializer_list<Pair> values) {
    return fillWith(text, values);
}

std::string fill(std::string_view text, const OwnedPairs& values) {
    return fillWith(text, values);
}

// Brackets the text, swaps its letters for look-alikes and pads it to about 1.4 times its length;
// placeholders are copied unchanged so that they can still be filled.
std::string pseudo(std::string_view text) {
    std::string out = "[";
    out.reserve(text.size() * 2 + 8);
    std::size_t c = 0;
    scan(
        text,
        [&](std::size_t i) {
            const unsigned char b = static_cast<unsigned char>(text[i]);
            if (b >= 'a' && b <= 'z') {
                out += kLower[b - 'a'];
                ++c;
            } else if (b >= 'A' && b <= 'Z') {
                out += kUpper[b - 'A'];
                ++c;
            } else {
                out += static_cast<char>(b);
                // Continuation bytes are not counted, so c is the number of code points rather
                // than bytes.
                if ((b & 0xC0) != 0x80) ++c;
            }
        },
        [&](std::size_t begin, std::size_t end, std::string_view) {
            out += text.substr(begin, end - begin);
            // Valid names are ASCII only, so here bytes and characters are the same.
            c += end - begin;
        });
    // 1.4 times c, rounded up. For "Save" c is 4 and d is 65 / 10 = 6: four letters, the space and
    // one tilde.
    const std::size_t d = (14 * c + 9) / 10;
    // The extra 1 is the space. The test keeps the unsigned subtraction from wrapping for short
    // texts: c = 2 gives d = 3 and no tildes.
    const std::size_t tildes = d > c + 1 ? d - c - 1 : 0;
    out += ' ';
    out.append(tildes, '~');
    out += ']';
    return out;
}

// Builds the text that a translation's "# en:" comment must match exactly. It is escaped because
// the parser keeps that comment without unescaping it.
std::string sourceOf(const Phrase& phrase) {
    if (phrase.forms.empty()) return detail::escape(phrase.text);
    std::string out;
    // The map runs in enum order, not file order: "{n} day | {n} days" for one and other.
    // Renumbering the categories could change this text and make translations stale.
    for (const auto& [cat, text] : phrase.forms) {
        if (!out.empty()) out += " | ";
        out += detail::escape(text);
    }
    return out;
}

// A null primary means fallback only. A phrase found in the primary is returned even if its text
// is empty. The pointer refers into the language's own map, so it must not outlive that entry.
const Phrase* resolve(const Language* primary, const Language& fallback, std::string_view key) {
    if (primary) {
        const auto it = primary->phrases.find(key);
        if (it != primary->phrases.end()) return &it->second;
    }
    const auto it = fallback.phrases.find(key);
    return it == fallback.phrases.end() ? nullptr : &it->second;
}

} // namespace VeltoUI::Lang
