#pragma once
// The rules on a read line work on code points; the tests write their cases in UTF-8.
#include <string>

#include "velto_core/text/unicode_convert.h"

namespace VeltoTest {

// `rule` (code points to code points) applied to UTF-8 text.
template <class Rule>
std::string onUtf8(const std::string& utf8, Rule rule) {
    using namespace UnicodeConvert::detail;
    return utf32ToUtf8(rule(utf8ToUtf32(utf8)));
}

} // namespace VeltoTest
