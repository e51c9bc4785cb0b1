// Until the construction finder, word analyser and lookup log land: the deinflection tables.
#include "velto_app/shell/core_warm_up.h"

#include "velto_core/grammar/deinflector.h"

void warmCoreData() { (void)Grammar::deinflect("食べて"); }
