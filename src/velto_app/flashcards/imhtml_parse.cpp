// The card HTML reader: one pass over the bytes, a style stack for the formatting tags.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "velto_app/flashcards/imhtml.h"

namespace ImHtml {

namespace detail {

namespace {

// Bytes outside A to Z pass through, so UTF-8 text is compared unchanged.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `needle` (lower case) first occurs in `text` from `from` on, in any letter case.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    // The bound keeps text[i + k] inside the text and lets a start beyond the last possible match
    // fall straight through to npos.
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lowerAscii(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

} // namespace

// True when the tag's name, in any letter case, is the whole of `name`. The character after it
// must end the name, so "b" matches "b class" but not "br".
bool tagIs(std::string_view tag, const char* name) {
    const size_t n = std::strlen(name);
    if (tag.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(tag[i]) != lowerAscii(name[i])) return false;
    if (tag.size() == n) return true;
    const char next = tag[n];
    return next == ' ' || next == '\t' || next == '/' || next == '>';
}

ImVec4 segmentColour(const Segment& s, const ImVec4& defaultColor) {
    ImVec4 c = s.hasColor ? s.color : defaultColor;
    if (s.bold) {
        c.x = std::min(1.0f, c.x * 1.3f);
        c.y = std::min(1.0f, c.y * 1.3f);
        c.z = std::min(1.0f, c.z * 1.3f);
    }
    if (s.italic) {
        c.x *= 0.85f;
        c.z = std::min(1.0f, c.z * 1.15f);
    }
    return c;
}

} // namespace detail

namespace {

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    ImVec4 color{1, 1, 1, 1};
    // While this is false, segmentColour ignores `color` and uses the default given at drawing
    // time.
    bool hasColor = false;
};

struct StyleFrame {
    std::string tag; // "b", "i", "u" or "span"
    TextStyle style; // the style before the tag opened
};

// Text collects raw in one of three buffers: m_pending outside ruby, m_base or m_annotation inside
// it. A segment takes the style in force when it is emitted, so pending text must be flushed
// before m_style changes. The reader only views the HTML, which must outlive it, and run() moves
// the result out, so one object serves one run.
class Reader {
public:
    Reader(std::string_view html, const ImVec4& defaultColor) : m_html(html) { m_style.color = defaultColor; }

    std::vector<Segment> run() {
        size_t i = 0;
        while (i < m_html.size()) {
            if (m_html[i] == '<') {
                // tag() moves i itself, past the tag or to the end of the input, so the loop must
                // not advance it again.
                if (!tag(i)) break;
                continue;
            }
            (m_inRuby ? (m_inAnnotation ? m_annotation : m_base) : m_pending) += m_html[i];
            ++i;
        }
        endOfInput();
        return std::move(m_out);
    }

private:
    // Kind 0 is text, 1 a line break and 2 ruby; render branches on the same numbers.
    Segment styled(int kind) const {
        Segment s;
        s.kind = kind;
        s.bold = m_style.bold;
        s.italic = m_style.italic;
        s.underline = m_style.underline;
        s.color = m_style.color;
        s.hasColor = m_style.hasColor;
        return s;
    }

    // Turns the pending text into one segment, if there is any. Each run of blanks and newlines
    // becomes one space, so "a \n b" gives "a b".
    void flush() {
        if (m_pending.empty()) return;
        std::string collapsed;
        bool inSpace = false;
        for (char c : m_pending) {
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (space) {
                if (!inSpace) collapsed += ' ';
                inSpace = true;
            } else {
                collapsed += c;
                inSpace = false;
            }
        }
        m_pending.clear();
        Segment s = styled(0);
        // Decoding comes after collapsing so that spaces written as entities survive:
        // "a&nbsp;&nbsp;b" keeps both.
        s.text = detail::decodeEntities(collapsed);
        m_out.push_back(std::move(s));
    }

    // Emits base and annotation as one segment, in the style in force at this moment, and returns
    // the reader to normal text. Blanks are not collapsed here.
    void closeRuby() {
        Segment s = styled(2);
        s.text = detail::decodeEntities(m_base);
        s.ruby = detail::decodeEntities(m_annotation);
        m_out.push_back(std::move(s));
        m_base.clear();
        m_annotation.clear();
        m_inRuby = false;
        m_inAnnotation = false;
    }

    // Only one kind of text can be waiting: opening a ruby flushes m_pending, and inside it text
    // goes to the ruby buffers. An unclosed ruby is emitted as if it had been closed.
    void endOfInput() {
        if (m_inRuby)
            closeRuby();
        else
            flush();
    }

    // Searches from the innermost frame outwards and restores the style saved there. A closer with
    // no matching frame changes nothing.
    void closeFrame(const char* name) {
        for (size_t k = m_stack.size(); k-- > 0;)
            if (m_stack[k].tag == name) {
                m_style = m_stack[k].style;
                m_stack.erase(m_stack.begin() + static_cast<long>(k));
                return;
            }
    }

    // Must run before the caller changes m_style: the flush gives earlier text its old style, and
    // the frame saves that style for the closer.
    void open(const char* frame) {
        flush();
        m_stack.push_back({frame, m_style});
    }

    // Resumes after the first closer of a skipped block (any letter case); false when none follows.
    bool skipTo(size_t from, std::string_view closer, size_t& next) {
        const size_t at = detail::findNoCase(m_html, closer, from);
        if (at == std::string_view::npos) return false;
        // Set only on success; on failure the caller's position stays as it was.
        next = at + closer.size();
        return true;
    }

    // Reads the tag at m_html[i] == '<' and moves i past it. False when reading stops there.
    bool tag(size_t& i) {
        const size_t close = m_html.find('>', i);
        if (close == std::string_view::npos) {
            // No tag after all: the rest is text, kept where the reader stands.
            (m_inRuby ? (m_inAnnotation ? m_annotation : m_base) : m_pending) += m_html.substr(i);
            i = m_html.size();
            return false;
        }
        std::string_view t = m_html.substr(i + 1, close - i - 1);
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        bool closing = false;
        if (!t.empty() && t.front() == '/') {
            closing = true;
            t.remove_prefix(1);
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        }
        // Drops the slash of a self-closing tag, so "br/" is read as "br".
        if (!t.empty() && t.back() == '/') t.remove_suffix(1);
        size_t next = close + 1;
        using detail::tagIs;

        // The content of these blocks goes into no buffer. Without a closer the rest of the input
        // is dropped, but run() still emits the text gathered before it.
        if (tagIs(t, "style") || tagIs(t, "script")) {
            if (!closing) {
                const bool found = skipTo(close + 1, tagIs(t, "style") ? "</style>" : "</script>", next);
                if (!found) {
                    i = m_html.size();
                    return false;
                }
            }
        } else if (t.substr(0, 3) == "!--") {
            // The search starts at the '<' and not after the first '>', since that one may lie
            // inside the comment, as in "<!-- a > b -->".
            const size_t end = m_html.find("-->", i);
            if (end == std::string_view::npos) {
                i = m_html.size();
                return false;
            }
            next = end + 3;
        } else if (tagIs(t, "br")) {
            // Inside ruby the break becomes a newline in the current buffer, which keeps the ruby
            // a single segment.
            if (m_inRuby) {
                (m_inAnnotation ? m_annotation : m_base) += '\n';
            } else {
                flush();
                m_out.push_back(styled(1));
            }
        } else if (tagIs(t, "p") || tagIs(t, "div")) {
            if (!m_inRuby) {
                flush();
                // Opening and closing tags both come here, and a break is added only after
                // content: "<p>a</p><p>b</p>" gives a, break, b, break, without a blank line
                // between or a break at the start.
                if (!m_out.empty() && m_out.back().kind != 1) m_out.push_back(styled(1));
            }
        } else if (tagIs(t, "ruby")) {
            if (!closing) {
                flush();
                m_base.clear();
                m_annotation.clear();
                m_inRuby = true;
                m_inAnnotation = false;
            } else if (m_inRuby) {
                closeRuby();
            } else {
                // A stray closer: what came before it stays before what comes after it.
                flush();
            }
        } else if (tagIs(t, "rt")) {
            // Closing the annotation sends text back to the base, so several pairs join: A, rt a,
            // B, rt b in one ruby gives base "AB" and annotation "ab".
            m_inAnnotation = !closing;
        } else if (tagIs(t, "rp")) {
            // This holds the fallback parentheses for readers without ruby support, so its content
            // is skipped. If no closer follows, next still points just after the tag.
            if (!closing) skipTo(close + 1, "</rp>", next);
        } else if (tagIs(t, "b") || tagIs(t, "strong")) {
            if (closing) {
                flush();
                // Both spellings share the frame name "b", so either closer ends either opener.
                // The flush before it lets the text keep its bold.
                closeFrame("b");
            } else {
                open("b");
                m_style.bold = true;
            }
        } else if (tagIs(t, "i") || tagIs(t, "em")) {
            if (closing) {
                flush();
                closeFrame("i");
            } else {
                open("i");
                m_style.italic = true;
            }
        } else if (tagIs(t, "u")) {
            if (closing) {
                flush();
                closeFrame("u");
            } else {
                open("u");
                m_style.underline = true;
            }
        } else if (tagIs(t, "span")) {
            if (closing) {
                flush();
                closeFrame("span");
            } else {
                // The frame is pushed even when no colour follows, so that the matching closer
                // finds its own frame and not that of an outer span.
                open("span");
                // Only a colour that can be read changes it; a class such as "colorful" does not.
                ImVec4 colour;
                if (detail::findColorAttr(t, colour)) {
                    m_style.color = colour;
                    m_style.hasColor = true;
                }
            }
        }
        // A tag not handled above has no effect, and the text on both sides of it runs on in the
        // same buffer.
        i = next;
        return true;
    }

    std::string_view m_html;
    std::vector<Segment> m_out;
    TextStyle m_style;
    std::vector<StyleFrame> m_stack;
    std::string m_pending, m_base, m_annotation;
    bool m_inRuby = false;
    bool m_inAnnotation = false;
};

} // namespace

std::vector<Segment> parse(const char* html, const ImVec4& defaultColor) {
    // Null and empty input both give no segments; this test must precede the Reader, whose
    // string_view measures the string.
    if (!html || !*html) return {};
    return Reader(html, defaultColor).run();
}

} // namespace ImHtml
