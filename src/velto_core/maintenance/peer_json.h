#pragma once
// JSON from outside the program (AnkiConnect's replies, the translator's answers, manifests):
// read with a nesting limit, so that nothing done with the value later (copying, printing)
// recurses deeper than the stack allows, and shown in messages only as a short summary.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace PeerJson {

// Far beyond any reply or manifest we read; far below what a thread's stack can recurse.
inline constexpr int kMaxDepth = 512;

// The deepest nesting of arrays and objects in text (brackets inside strings do not count):
// a measure of a text without parsing it, for checks of what parse() lets through.
int nestingDepth(std::string_view text);
// The parsed value; a discarded value (is_discarded()) when text is not JSON or is nested
// deeper than kMaxDepth, with the reason in *why.
nlohmann::json parse(std::string_view text, std::string* why = nullptr);
// A bounded, printable description of a value for a message: a string as its text (escaped,
// cut), a number or a truth value as written, an array or object by its kind and size.
std::string summary(const nlohmann::json& value, std::size_t maxBytes = 200);

} // namespace PeerJson
