// Character entities and colour declarations of card HTML.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "velto_app/flashcards/imhtml.h"

namespace ImHtml::detail {

namespace {

// U+FFFD, written wherever a numeric entity gives no usable code point; in UTF-8 it is the three
// bytes EF BF BD.
constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point as UTF-8. The lead byte carries the sequence length and the top bits, and
// each following byte carries six more bits under the marker 0x80. For 0xE9, 0xE9 >> 6 is 3,
// giving C3, and the low six bits 0x29 give A9.
void appendUtf8(std::string& out, char32_t v) {
    // Only Unicode scalar values are written; anything else becomes the replacement character.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = kReplacement;
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v <= 0xFFFF) {
        // Three bytes also cover the replacement character itself. For 0x3042 the pieces are 3, 1
        // and 2, giving E3 81 82.
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

// Returns -1 for a character that is no digit in the given base, so callers need one test only:
// 'a' is 10 in base 16 but -1 in base 10.
int digitValue(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d >= 0 && d < base ? d : -1;
}

// The code point of a numeric entity's name ("#65", "#x41"); the replacement character when the
// digits are missing or malformed, or the value is out of range.
char32_t numericEntity(std::string_view name) {
    int base = 10;
    // Index 0 holds the '#', so decimal digits start at 1 and hexadecimal ones at 2, after the x.
    size_t at = 1;
    if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) {
        base = 16;
        at = 2;
    }
    // Catches "#x" with nothing after it, which would otherwise skip the loop and come out as 0.
    if (at >= name.size()) return kReplacement;
    std::uint32_t v = 0;
    for (; at < name.size(); ++at) {
        const int d = digitValue(name[at], base);
        if (d < 0) return kReplacement;
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        // Testing inside the loop also keeps the arithmetic in range: v is at most 0x10FFFF before
        // the next step, and 0x10FFFF * 16 + 15 still fits in 32 bits.
        if (v > 0x10FFFF) return kReplacement;
    }
    // Zero and surrogate values can still leave here; appendUtf8 turns them into the replacement
    // character.
    return v;
}

// Leading hex digits of a short piece, as a byte value.
float hexComponent(std::string_view digits, float scale) {
    unsigned v = 0;
    for (char c : digits) {
        const int d = digitValue(c, 16);
        if (d < 0) break;
        v = v * 16 + static_cast<unsigned>(d);
    }
    // The scale lets one-digit and two-digit components share this code. With scale 17 the single
    // digit 'f' gives 15 * 17 = 255, thus 1.0, and '8' gives 136, the same as "88" with scale 1.
    return std::min(1.0f, static_cast<float>(v) * scale / 255.0f);
}

// Changes ASCII letters only, whatever the locale, and leaves the bytes of multi-byte characters
// as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Named {
    const char* name;
    ImVec4 colour;
};
// Names must be lower case, because readColour lowers the declared value before comparing it with
// them.
constexpr Named kNamed[] = {
    {"red", {1, 0, 0, 1}},        {"green", {0, 0.5f, 0, 1}},   {"blue", {0, 0, 1, 1}},
    {"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},      {"gray", {0.5f, 0.5f, 0.5f, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"yellow", {1, 1, 0, 1}},  {"orange", {1, 0.65f, 0, 1}},
    {"purple", {0.5f, 0, 0.5f, 1}}, {"cyan", {0, 1, 1, 1}},     {"magenta", {1, 0, 1, 1}},
    {"pink", {1, 0.75f, 0.8f, 1}},
};

// "r,g,b" with optional spaces around each number; false unless three numbers lead it.
bool rgbTriple(std::string_view s, ImVec4& colour) {
    float parts[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
        size_t digits = 0;
        unsigned v = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            // The cap stops a long run of digits from overflowing: at most 100000 * 10 + 9 is
            // computed. Everything above 255 ends up as 1.0 anyway.
            v = std::min(v * 10 + static_cast<unsigned>(s[at] - '0'), 100000u);
            ++at;
            ++digits;
        }
        if (digits == 0) return false;
        parts[i] = std::min(1.0f, static_cast<float>(v) / 255.0f);
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
        if (i < 2) {
            if (at >= s.size() || s[at] != ',') return false;
            ++at;
        }
    }
    // Written only once all three numbers have been read, so a failed call leaves the caller's
    // colour untouched. Text after the third number is ignored.
    colour = ImVec4(parts[0], parts[1], parts[2], 1);
    return true;
}

// A malformed hex value is kept apart from no colour at all because parseColorAttr answers black
// for the first and white for the second.
enum class Declared { none, colour, badHex };

// Finds the first colour declaration in a tag and tries hex, then the named colours, then rgb().
// The colour is assigned only when the result is Declared::colour.
Declared readColour(std::string_view tag, ImVec4& colour) {
    size_t at = tag.find("color:");
    if (at == std::string_view::npos) at = tag.find("color :");
    if (at == std::string_view::npos) return Declared::none;
    // Six is the length of "color:". For "color :" it lands on the colon instead, which the check
    // below then steps over.
    at += 6;
    auto skipBlank = [&] {
        while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\t')) ++at;
    };
    skipBlank();
    if (at < tag.size() && tag[at] == ':') {
        ++at;
        skipBlank();
    }
    if (at >= tag.size()) return Declared::none;
    // The value runs to the closing quote, the next semicolon or the end of the tag, so later
    // declarations in the same style do not get into it.
    size_t end = tag.find_first_of("\"';>", at);
    if (end == std::string_view::npos) end = tag.size();
    std::string_view value = tag.substr(at, end - at);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return Declared::none;
    if (value[0] == '#') {
        const std::string_view hex = value.substr(1);
        if (hex.size() == 6) {
            colour = ImVec4(hexComponent(hex.substr(0, 2), 1), hexComponent(hex.substr(2, 2), 1),
                            hexComponent(hex.substr(4, 2), 1), 1);
            return Declared::colour;
        }
        if (hex.size() == 3) {
            colour = ImVec4(hexComponent(hex.substr(0, 1), 17), hexComponent(hex.substr(1, 1), 17),
                            hexComponent(hex.substr(2, 1), 17), 1);
            return Declared::colour;
        }
        return Declared::badHex;
    }
    const std::string name = lower(value);
    for (const auto& n : kNamed)
        if (name == n.name) {
            colour = n.colour;
            return Declared::colour;
        }
    // The length test comes first so that size() - 5 cannot wrap around. For "rgb(255, 0, 0)", 14
    // characters long, the piece passed on is the 9 characters "255, 0, 0".
    if (name.size() > 4 && name.compare(0, 4, "rgb(") == 0 &&
        rgbTriple(std::string_view(name).substr(4, name.size() - 5), colour))
        return Declared::colour;
    return Declared::none;
}

} // namespace

// Decodes in a single pass and does not look at its own output again, so "&amp;lt;" becomes the
// text "&lt;" and not "<".
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        const size_t semi = text.find(';', i + 1);
        // A name of up to 10 characters is accepted. Beyond that, or without a semicolon, the
        // ampersand is ordinary text.
        if (semi == std::string_view::npos || semi - i > 11) {
            out += '&';
            ++i;
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        bool known = true;
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name == "nbsp") out += ' ';
        else if (name.size() >= 2 && name[0] == '#') appendUtf8(out, numericEntity(name));
        else known = false;
        if (known) {
            i = semi + 1;
        } else {
            out += '&';
            // Only the ampersand is consumed, so an entity further on is still found: in "& b
            // &lt;" the name " b &lt" is unknown, yet the later "&lt;" is decoded.
            ++i;
        }
    }
    return out;
}

bool findColorAttr(std::string_view tag, ImVec4& colour) { return readColour(tag, colour) == Declared::colour; }

// Unlike findColorAttr, this gives a colour for every tag, with white when nothing readable is
// declared.
ImVec4 parseColorAttr(std::string_view tag) {
    ImVec4 colour(1, 1, 1, 1);
    switch (readColour(tag, colour)) {
    case Declared::colour: return colour;
    case Declared::badHex: return ImVec4(0, 0, 0, 1);
    default: return ImVec4(1, 1, 1, 1);
    }
}

} // namespace ImHtml::detail
