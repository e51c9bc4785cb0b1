#pragma once
// Whether the dictionaries a capture needs are installed, kept until told that they changed.
// The required ones are JMdict always, and KANJIDIC, KanjiVG and the word-splitting data while
// switched on in the settings.
#include <string>
#include <vector>

// dictionaryState: 0 every required dictionary has data; 1 some is empty while JMdict has data;
// 2 JMdict is empty.
int dictionaryState();
// Called when a dictionary job ends (any thread): the next question asks the databases again.
void invalidateCorpusStateCache();
// The interface-text keys of the required dictionaries that are empty, in a fixed order
// (JMdict, KANJIDIC, KanjiVG, word splitting); asks the databases afresh, emptying the caches.
std::vector<std::string> missingDictionaries();
// The cached answer whether some required dictionary is empty (asked again after a reset).
bool someRequiredDictionaryMissing();
// The interface-text key of a note that tells where to install the dictionaries: `key`, which
// names the tray menu, where the desktop shows the tray icon; else `key`.menu_window, which
// names the menu window that holds the same entry.
std::string installWayKey(const std::string& key);
