#pragma once
// Bounded, seeded inputs for the fuzz passes over the parsers of outside data: mutations of a
// few well-formed examples (bytes flipped, structure characters and odd bytes inserted, slices
// cut out, doubled or cut off) and some plain random bytes. The same seed gives the same
// inputs, so a failure names the input that caused it and comes back on every run.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace TestSupport {

class FuzzInputs {
public:
    FuzzInputs(std::uint32_t seed, std::vector<std::string> examples, std::size_t maxBytes = 4096)
        : m_random(seed), m_examples(std::move(examples)), m_maxBytes(maxBytes) {}

    std::string next() {
        if (m_examples.empty() || pick(5) == 0) return randomBytes();
        std::string s = m_examples[pick(m_examples.size())];
        for (std::size_t ops = 1 + pick(8); ops > 0; --ops) mutate(s);
        if (s.size() > m_maxBytes) s.resize(m_maxBytes);
        return s;
    }

private:
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    std::string randomBytes() {
        static const std::string kAlphabet = "{}[]\":,\\/ \n\t-+.0123456789eEaz#<>&;=|'`!?*%";
        std::string s(pick(256), '\0');
        for (char& c : s) c = pick(3) == 0 ? static_cast<char>(pick(256)) : kAlphabet[pick(kAlphabet.size())];
        return s;
    }

    void mutate(std::string& s) {
        static const std::vector<std::string> kTokens = {
            "{", "}", "[", "]", "\"", "\\", ":", ",", "\n", "\r\n", "\t", std::string(1, '\0'), "\xff", "\xc0\x80",
            "\xe3\x81\x82", "\xe3\x81", "-1", "0", "1e999", "-0", "NaN", "null", "true", "18446744073709551616",
            "..", "../", "/", "\x1b[2J", "%s", "&amp;", "<", ">", "#", "\xef\xbb\xbf", std::string(300, '[')};
        const std::size_t at = pick(s.size() + 1);
        switch (pick(6)) {
        case 0:
            if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
            break;
        case 1: s.insert(at, kTokens[pick(kTokens.size())]); break;
        case 2: s.erase(at, pick(32)); break;
        case 3:
            if (!s.empty()) {
                const std::size_t from = pick(s.size());
                s.insert(at, s.substr(from, pick(64)));
            }
            break;
        case 4: s.resize(at); break;
        default:
            if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256));
            break;
        }
    }

    std::mt19937 m_random;
    std::vector<std::string> m_examples;
    std::size_t m_maxBytes;
};

} // namespace TestSupport
