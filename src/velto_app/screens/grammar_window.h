#pragma once
// The grammar analysis screen (mode 6), one frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velto_core/grammar/word_analyzer.h"

void drawVelto_grammarWindow();

namespace GrammarScreen {

// The submitted text without tabs, line feeds, carriage returns and spaces at either end.
std::string trimWord(const std::string& text);

// For tests: what builds the analyser (before the screen's first pass), one submission, the
// screen's analyser and pending-word steps of a pass without drawing, and what it shows.
using AnalyzerFactory = std::function<std::unique_ptr<Grammar::WordAnalyzer>()>;
void setAnalyzerFactoryForTests(AnalyzerFactory make);
void submitForTests(const std::string& text);
void stepForTests();
std::string statusForTests();
std::string statusKeyForTests();
const std::optional<Grammar::WordAnalysisResult>& analysisForTests();

} // namespace GrammarScreen
