/*
 * Reads JSON under a nesting limit and describes values briefly for messages. Both parse and
 * nestingDepth deal with depth, but separately: parse counts through the library's callback,
 * nestingDepth scans the raw text.
 */
#include "velto_core/maintenance/peer_json.h"

#include "velto_core/text/printable_text.h"

namespace PeerJson {

// For [{"a": [1]}] the result is 3. Brackets are not matched by kind, and a surplus closing one
// leaves depth at 0.
int nestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

namespace {

// Thrown out of the parser's callback, since returning false there would only drop the value and
// read on.
struct TooDeep {};

} // namespace

nlohmann::json parse(std::string_view text, std::string* why) {
    using Event = nlohmann::json::parse_event_t;
    // The parser asks before it opens each array or object: past the limit it stops there,
    // before anything deeper is built.
    const auto bounded = [](int depth, Event event, nlohmann::json&) {
        // depth counts the levels already open, 0 for the outermost, so 512 levels pass and
        // opening the 513th throws.
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxDepth) throw TooDeep{};
        return true;
    };
    try {
        // The final false makes bad syntax yield a discarded value, not an exception.
        nlohmann::json value = nlohmann::json::parse(text, bounded, false);
        if (value.is_discarded() && why) *why = "not valid JSON";
        return value;
    } catch (const TooDeep&) {
        if (why) *why = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

std::string summary(const nlohmann::json& value, std::size_t maxBytes) {
    if (value.is_string()) return Text::printable(value.get_ref<const std::string&>(), maxBytes);
    if (value.is_array()) return "a list (" + std::to_string(value.size()) + " values)";
    if (value.is_object()) return "an object (" + std::to_string(value.size()) + " members)";
    if (value.is_discarded()) return "nothing readable";
    // Numbers, truth values and null are short by nature.
    return Text::printable(value.dump(), maxBytes);
}

} // namespace PeerJson
