#include "velto_core/grammar/stemmer.h"

#include <algorithm>

#include "velto_core/grammar/word_class.h"

namespace Grammar {

BaseStemmer::BaseStemmer(std::string word) { this->word(word); }

BaseStemmer::~BaseStemmer() = default;

void BaseStemmer::word(const std::string& text) {
    m_word = text;
    m_readings = text.empty() ? std::vector<Deinflection>{} : deinflect(text);
    // A word the dictionary has as it stands is only read as inflected by confirmed rules
    // (できる as the potential of する), never by guesses (食べる as a form of 食ぶ).
    if (!m_readings.empty() && isDictionaryWord(text))
        std::erase_if(m_readings, [](const Deinflection& d) { return !d.validated; });
}

std::string BaseStemmer::bookLemma() const {
    if (!m_readings.empty() && m_readings.front().validated) return m_readings.front().form;
    return {};
}

std::string BaseStemmer::bestPlainForm() const {
    return m_readings.empty() ? std::string() : m_readings.front().form;
}

std::string BaseStemmer::String() const {
    if (m_readings.empty()) return {};
    const Deinflection& best = m_readings.front();
    // chain[0] is the word itself; chain[1] is one step in.
    return best.chain.size() > 1 ? best.chain[1] : std::string();
}

std::vector<std::string> BaseStemmer::allPlainForms() const {
    std::vector<std::string> forms;
    for (const Deinflection& d : m_readings)
        if (std::find(forms.begin(), forms.end(), d.form) == forms.end()) forms.push_back(d.form);
    return forms;
}

std::string BaseStemmer::stemIfInflected() const {
    return m_readings.empty() ? m_word : m_readings.front().form;
}

std::string BaseStemmer::explain() const {
    if (m_readings.empty()) return m_word + ": no inflection rule applies";
    std::string out;
    for (const Deinflection& d : m_readings) {
        if (!out.empty()) out += '\n';
        out += m_word + " → " + d.form + " [" + wordClassName(d.wordClass) + "]";
        out += d.validated ? " (in the dictionary): " : ": ";
        for (std::size_t i = 0; i < d.reasons.size(); ++i) out += (i ? " → " : "") + d.reasons[i];
        if (d.chain.size() > 2) {
            out += "  via ";
            for (std::size_t i = d.chain.size() - 1; i-- > 1;) out += d.chain[i] + (i > 1 ? ", " : "");
        }
        out += "  (rules";
        for (std::uint32_t r : d.rules) out += " #" + std::to_string(r);
        out += ")";
    }
    return out;
}

} // namespace Grammar
