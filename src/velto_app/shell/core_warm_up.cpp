// Loads the core library's grammar data and lookup log before the first card needs them, and
// builds the word card's analyser, so that the card never builds it on the UI thread.
#include "velto_app/shell/core_warm_up.h"

#include "velto_app/card/card_workers.h"
#include "velto_core/grammar/construction_finder.h"
#include "velto_core/grammar/word_analyzer.h"
#include "velto_core/notes/lookup_log.h"

void warmCoreData() {
    (void)Grammar::ConstructionFinder().find("食べて");
    if (VeltoUI::CardWorkers::buildAnalyzer())
        if (const auto analyzer = VeltoUI::CardWorkers::analyzer()) (void)analyzer->analyze("食べる");
    (void)Notes::LookupLog().stats("食べる");
    (void)Grammar::scanSegments("日本語を読む");
}
