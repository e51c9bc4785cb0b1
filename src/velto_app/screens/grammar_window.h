#pragma once
// The grammar analysis screen (mode 6), one frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velto_core/grammar/word_analyzer.h"

void drawVelto_grammarWindow();

namespace GrammarScreen {

// The submitted text without tabs, line feeds, carriage returns and spaces at either end.
std::string trimWord(const std::string& text);

// A text that is no word of its own, analysed word by word (its words as the dictionary scan
// cuts them, without punctuation); empty when it is one word or none.
std::vector<Grammar::WordAnalysisResult> analyzeWords(const Grammar::WordAnalyzer& analyzer, const std::string& text);
// The first word the dictionary knows (0 when none does): the one shown first.
int firstKnownWord(const std::vector<Grammar::WordAnalysisResult>& words);

// For tests: what builds the analyser (before the screen's first pass), one submission, the
// screen's analyser and pending-word steps of a pass without drawing, and what it shows.
using AnalyzerFactory = std::function<std::unique_ptr<Grammar::WordAnalyzer>()>;
void setAnalyzerFactoryForTests(AnalyzerFactory make);
void submitForTests(const std::string& text);
void stepForTests();
std::string statusForTests();
std::string statusKeyForTests();
const std::optional<Grammar::WordAnalysisResult>& analysisForTests();
const std::vector<Grammar::WordAnalysisResult>& wordsForTests();

} // namespace GrammarScreen
