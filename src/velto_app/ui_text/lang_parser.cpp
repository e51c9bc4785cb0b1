// The lang-file parser: one pass over one file's text. Every bad line becomes a diagnostic and
// the next line is read; only a file that is not UTF-8 is dropped whole.
#include "velto_app/ui_text/lang.h"
#include "velto_app/ui_text/lang_helpers.h"

namespace VeltoUI::Lang {

namespace {

using detail::trim;

// The one area whose file sets the language's name and plural rule; phrases are refused in it.
constexpr std::string_view kLanguageArea = "_language";

// Records a problem without stopping anything; the file is named like "ru/tour". status() counts
// these entries, and a single one keeps a translation from being released.
void diagnose(Language& language, std::string_view area, int line, std::string message) {
    Diagnostic d;
    d.file = language.code + "/" + std::string(area);
    d.line = line;
    d.message = std::move(message);
    language.diagnostics.push_back(std::move(d));
}

// Offset of the first byte of the first malformed sequence, or npos.
std::size_t firstInvalidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        if (b < 0x80) follow = 0;
        else if ((b & 0xE0) == 0xC0) follow = 1;
        else if ((b & 0xF0) == 0xE0) follow = 2;
        else if ((b & 0xF8) == 0xF0) follow = 3;
        else return i;
        // i + follow is the index of the sequence's last byte, so it must lie inside the text. A
        // lone lead byte 0xD0 at the very end gives i + 1 == size and is reported, which also
        // keeps the loop below within bounds.
        if (i + follow >= text.size() && follow > 0) return i;
        for (std::size_t k = 1; k <= follow; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c < 0x80 || c > 0xBF) return i;
        }
        i += follow + 1;
    }
    return std::string_view::npos;
}

std::string unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash before any other character, or at the very end, is kept as written, so "\q"
        // stays "\q".
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == 'n' || next == 's' || next == '\\') {
                out += next == 'n' ? '\n' : next == 's' ? ' ' : '\\';
                // Both characters are consumed together. An escaped backslash followed by "n"
                // therefore gives a backslash and an "n", not a line feed.
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Needs at least one dot and no empty segment: "tour.next" passes, while "tour", ".next" and
// "tour..next" fail.
bool isKey(std::string_view key) {
    if (key.empty() || key.front() == '.' || key.back() == '.') return false;
    bool dot = false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '.') {
            if (i > 0 && key[i - 1] == '.') return false;
            dot = true;
        } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return dot;
}

// Writes `out` only on a match; otherwise the caller's value is left alone.
bool categoryFromName(std::string_view name, PluralCategory& out) {
    static constexpr std::pair<std::string_view, PluralCategory> kNames[] = {
        {"one", PluralCategory::one}, {"few", PluralCategory::few},
        {"many", PluralCategory::many}, {"other", PluralCategory::other}};
    for (const auto& [text, cat] : kNames) {
        if (name == text) {
            out = cat;
            return true;
        }
    }
    return false;
}

// Collects the third column of a "|" row. The caller passes a line that starts with "#", so
// dropping one character is valid. "# a | b | Foo, bar" adds "foo" and "bar"; a row with fewer
// than two bars adds nothing.
void readTermsRow(Language& language, std::string_view row) {
    row = trim(row.substr(1));
    if (row.empty()) return;
    const std::size_t first = row.find('|');
    if (first == std::string_view::npos || first + 1 == row.size()) return;
    const std::size_t second = row.find('|', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view never = trim(row.substr(second + 1));
    if (never.empty()) return;
    // Lowers A-Z only; the bytes of other letters stay as they are.
    std::string lowered(never);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A column that holds just this word, in any letter case, adds no entry.
    if (lowered == "never") return;
    std::string_view rest = lowered;
    while (true) {
        const std::size_t comma = rest.find(',');
        // Without a further comma the count is npos and the piece is the whole remainder. Empty
        // pieces, as in "a,,b", are skipped.
        const std::string_view piece = trim(rest.substr(0, comma));
        if (!piece.empty()) language.neverWords.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
}

// What one line leaves behind for later lines. parseInto() makes a fresh one per call, so nothing
// carries over from one file to the next.
struct FileState {
    std::string pendingSource;
    // Kept apart from the text because a "# en:" comment may be present but empty.
    bool hasPending = false;
    bool inTerms = false;
    // Key of the last stored entry if that was a plural form, else empty. Another form may join
    // its phrase only while this still matches.
    std::string lastPluralKey;
};

// Returns true when the entry was a header (handled here, whatever its outcome).
bool readHeader(Language& language, std::string_view area, int line, std::string_view key, const std::string& value) {
    const bool inLanguageFile = area == kLanguageArea;
    // The header names contain no dot, so isKey() would refuse them; readEntry() must therefore
    // ask here before it checks keys.
    if (key == "language") {
        if (inLanguageFile) language.name = value;
        else diagnose(language, area, line, "'" + std::string(key) + "' belongs in _language.lang");
        return true;
    }
    if (key == "reviewed") {
        if (inLanguageFile) diagnose(language, area, line, "'reviewed' belongs in an area file");
        else if (value.empty()) diagnose(language, area, line, "'reviewed =' needs who and when");
        else language.reviewed[std::string(area)] = value;
        return true;
    }
    if (key == "plural") {
        if (!inLanguageFile) {
            diagnose(language, area, line, "'" + std::string(key) + "' belongs in _language.lang");
        } else if (value == "en") {
            language.plural = PluralRule::en;
        } else if (value == "ru") {
            language.plural = PluralRule::ru;
        } else {
            // Set explicitly, since an earlier plural line in the same file may already have
            // chosen another rule.
            language.plural = PluralRule::en;
            diagnose(language, area, line, "unknown plural rule '" + value + "'; English's is used");
        }
        return true;
    }
    // Ends every other entry of the language file here, so no phrase is stored from it.
    if (inLanguageFile) {
        diagnose(language, area, line, "phrases belong in an area file, not _language.lang");
        return true;
    }
    return false;
}

void readEntry(Language& language, std::string_view area, const std::string& prefix, int line,
               std::string_view text, FileState& st) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        diagnose(language, area, line, "not a comment, a header or an entry (no '=')");
        return;
    }
    const std::string_view key = trim(text.substr(0, eq));
    // Trimming must come before unescaping, or a space written as "\s" at an edge would be lost.
    // The split is at the first "=", so the value may contain more of them.
    const std::string value = unescape(trim(text.substr(eq + 1)));
    if (readHeader(language, area, line, key, value)) return;

    std::string_view base = key;
    bool isForm = false;
    PluralCategory cat = PluralCategory::other;
    const std::size_t open = key.find('[');
    if (open != std::string_view::npos) {
        // For "a.b[few]" the bracket is at 3 and the size is 8, so the name has 8 - 3 - 2 = 3
        // characters. "a.b[]" gets as far as the name lookup and fails there on an empty name.
        const bool closes = key.back() == ']' && key.size() >= open + 2;
        if (!closes || !categoryFromName(key.substr(open + 1, key.size() - open - 2), cat)) {
            diagnose(language, area, line,
                     "'" + std::string(key) + "': the form must be [one], [few], [many] or [other]");
            return;
        }
        base = key.substr(0, open);
        isForm = true;
    }
    if (!isKey(base)) {
        diagnose(language, area, line, "'" + std::string(base) + "' is not a key (lowercase segments joined by dots)");
        return;
    }
    // The prefix includes the dot, so in area "tour" the key "tours.next" is refused as well as
    // "card.next".
    if (base.substr(0, prefix.size()) != prefix) {
        diagnose(language, area, line,
                 "'" + std::string(base) + "' is outside its area: keys here begin with '" + prefix + "'");
        return;
    }
    if (isForm) {
        // Depends on the plural rule being set already. With the default English rule still in
        // place, the "[few]" and "[many]" lines of a Russian file would all be refused.
        const auto allowed = categoriesOf(language.plural);
        bool ok = false;
        for (auto c : allowed) ok = ok || c == cat;
        if (!ok) {
            diagnose(language, area, line,
                     "'" + std::string(key) + "': this language's plural rule has no '" + categoryName(cat) + "'");
            return;
        }
    }

    const std::string k(base);
    // Starts the phrase afresh, dropping any text, forms and source stored under the key before.
    // It takes the pending source, so a plural phrase keeps the comment above its first form.
    auto create = [&]() -> Phrase& {
        Phrase& p = language.phrases[k];
        p = Phrase{};
        p.area = std::string(area);
        p.line = line;
        p.hasSource = st.hasPending;
        p.source = st.hasPending ? st.pendingSource : std::string();
        return p;
    };
    // Looked up before create() runs: the messages below depend on the old forms, which create()
    // wipes.
    const auto existing = language.phrases.find(k);
    if (!isForm) {
        if (existing != language.phrases.end()) {
            diagnose(language, area, line,
                     existing->second.forms.empty() ? "'" + k + "' is defined twice; this line wins"
                                                    : "'" + k + "' is both a plain and a plural phrase");
        }
        create().text = value;
        // A plain phrase ends a run of plural forms; a later form of the earlier key then counts
        // as a second definition.
        st.lastPluralKey.clear();
    } else {
        if (existing == language.phrases.end()) {
            create().forms[cat] = value;
        } else if (existing->second.forms.empty()) {
            diagnose(language, area, line, "'" + k + "' is both a plain and a plural phrase");
            create().forms[cat] = value;
        } else if (st.lastPluralKey != k || existing->second.forms.count(cat)) {
            // Either another entry came between the forms or this category is repeated. The phrase
            // restarts with this form alone: after x.y[one], x.y[few] and a second x.y[one], only
            // the last line remains.
            diagnose(language, area, line, "'" + k + "' is defined twice; this line wins");
            create().forms[cat] = value;
        } else {
            existing->second.forms[cat] = value;
        }
        st.lastPluralKey = k;
    }
    // A stored entry uses up the source. A following phrase without its own "# en:" line gets
    // hasSource false, which status() reports as stale.
    st.pendingSource.clear();
    st.hasPending = false;
}

} // namespace

// Adds to the language and does not clear what earlier files stored. Each line goes either to the
// comment branch or to readEntry(), which tries headers first and phrases second.
void parseInto(Language& language, std::string_view area, std::string_view text) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    // A byte order mark would otherwise stick to the first line and spoil its key or its "#".
    if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    // Checked before anything is stored, so a refused file leaves just one diagnostic and its area
    // stays out of `areas`.
    const std::size_t bad = firstInvalidUtf8(text);
    if (bad != std::string_view::npos) {
        diagnose(language, area, 0, "not valid UTF-8 at byte " + std::to_string(bad) + "; the file was not loaded");
        return;
    }
    // Records that the file was read, even if all its entries turn out bad. The language file is
    // left out because it is not an area to be translated.
    if (area != kLanguageArea) language.areas.insert(std::string(area));
    const std::string prefix = std::string(area) + ".";

    FileState st;
    int lineNo = 0;
    std::size_t pos = 0;
    // size() + 1 marks the end, so the text after the last line feed is still read. For "a\n" the
    // second pass starts at 2 == size, sees an empty line and sets pos to 3.
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Counted before any skip, so that diagnostics give the line's real place in the file.
        ++lineNo;
        if (line.empty()) continue;
        if (line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty()) continue;

        if (line.front() == '#') {
            // A second "# en:" line replaces the first. Blank lines and other comments in between
            // do not clear it.
            if (line.size() > 4 && line.substr(0, 5) == "# en:") {
                st.pendingSource = std::string(trim(line.substr(5)));
                st.hasPending = true;
            } else if (line == "# == Terms ==") {
                st.inTerms = true;
            } else if (line == "# == End terms ==") {
                st.inTerms = false;
            } else if (st.inTerms && area == kLanguageArea) {
                // Terms rows are comments to the rest of the parser, so they are read before the
                // line is skipped.
                readTermsRow(language, line);
            }
            continue;
        }
        readEntry(language, area, prefix, lineNo, line, st);
    }
}

} // namespace VeltoUI::Lang
