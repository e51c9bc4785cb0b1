#pragma once
// A velto_cli sandbox whose main database holds the sentence dictionary fixture's words, a
// handful of example sentences and JLPT lists written for these tests; built once per program.
#include <string>
#include <vector>

#include "velto_cli/cli_helpers.h"

namespace TestCorpus {

const TestCli::Sandbox& sandbox();
// Runs velto_cli with "--config" naming the corpus's settings, then the arguments.
TestCli::Run run(std::vector<std::string> args);
// The example sentences, in the order of the table.
const std::vector<std::string>& sentences();

std::string slurp(const std::string& path);
void replaceAll(std::string& text, const std::string& from, const std::string& to);

} // namespace TestCorpus

namespace TestCorpus {

// Runs velto_cli in the sandbox as run() does, with `input` on its standard input.
// The settings file of the corpus.
std::string configPath();
TestCli::Run runWithInput(const TestCli::Sandbox& box, std::vector<std::string> args, const std::string& input);

} // namespace TestCorpus
