#pragma once
// The core library's grammar data and lookup log, touched once so that they are loaded, and
// the word card's analyser built. Runs on the warm-up thread; may throw std::exception.
void warmCoreData();
