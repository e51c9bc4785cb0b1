#pragma once
// Whether the dictionaries a capture needs are installed, kept until told that they changed.
// dictionaryState: 0 every required dictionary has data; 1 some is empty while JMdict has data;
// 2 JMdict is empty.
int dictionaryState();
// Called when a dictionary job ends (any thread): the next question asks the databases again.
void invalidateCorpusStateCache();
