#pragma once
// Knowledge of text for the rules that ask a decoder how likely a line is, as a list of pairs:
// each character after one it is not known to follow costs `cost` (the line's first character
// too); the scores are those a decoder gives.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "velto_app/ocr/engine/line_decoder.h"

namespace VeltoTest {

class PairsDecoder : public Velto::OCR::LineDecoder {
public:
    explicit PairsDecoder(std::u32string pairs, float cost = 1.0f) : m_pairs(std::move(pairs)), m_cost(cost) {}
    Velto::OCR::RecText decode(const float*, int, int, const std::vector<std::string>&) const override { return {}; }
    float textScore(const std::u32string& text, std::size_t from, std::size_t to) const override {
        float score = 0.0f;
        for (std::size_t i = from; i < std::min(to, text.size()); ++i) {
            bool known = false;
            for (std::size_t k = 0; i > 0 && k + 1 < m_pairs.size(); k += 2) {
                known = known || (m_pairs[k] == text[i - 1] && m_pairs[k + 1] == text[i]);
            }
            score -= known ? 0.0f : m_cost;
        }
        return score;
    }

private:
    std::u32string m_pairs; // two characters a pair
    float m_cost;
};

} // namespace VeltoTest
