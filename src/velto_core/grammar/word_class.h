#pragma once
// Word classes that inflection rules read and produce, as bits so that a rule can accept
// several. The first five are dictionary forms; the rest are intermediate shapes of a chain.
#include <cstdint>
#include <string>

namespace Grammar {

enum WordClass : std::uint32_t {
    kNone = 0,
    kIchidan = 1u << 0,       // 食べる
    kGodan = 1u << 1,         // 書く
    kSuru = 1u << 2,          // する, 勉強する
    kKuru = 1u << 3,          // 来る
    kAdjectiveI = 1u << 4,    // 高い (also ない, たい)
    kPoliteMasu = 1u << 5,    // a form ending in ます
    kTeForm = 1u << 6,        // a form ending in て/で that an auxiliary may follow
    kZuru = 1u << 7,          // 信ずる, 感ずる (the older form of the -じる verbs)
    kCopula = 1u << 8,        // だ, です
    kAnyClass = 0xFFFFFFFFu,
};

inline constexpr std::uint32_t kDictionaryClasses = kIchidan | kGodan | kSuru | kKuru | kAdjectiveI | kZuru | kCopula;

// English name of a dictionary class ("ichidan verb", "godan verb", "suru verb", "kuru verb",
// "i-adjective", "zuru verb", "copula"); empty for the others.
std::string wordClassName(std::uint32_t wordClass);

} // namespace Grammar
