#pragma once
// The core library's grammar data and lookup log, touched once so that they are loaded.
void warmCoreData();
