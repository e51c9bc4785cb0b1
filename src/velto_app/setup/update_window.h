#pragma once
// The background data jobs that change the dictionaries while the program runs: the dictionary
// update, the MeCab dictionary fetch, the accent data refetch and the published corpus fetch.
// The screens start them and take a copy of their state (a view) every frame; they never wait.
// Every operation here is called from the UI thread.
#include <string>
#include <vector>

struct DictionaryUpdateView {
    bool running = false;
    bool cancelRequested = false;
    bool finished = false;
    bool ok = false;
    bool clean = false;
    std::vector<std::string> skipped;
    std::vector<std::string> failed;
    int percent = 0;
    std::string statusKey;
    // The last update was stopped by a cancel; nothing of it was kept.
    bool cancelled = false;
};

struct TokenizerEngineView {
    std::string engine; // "mecab" or "maxmatch"
    bool canFetch = false;
    bool running = false;
    std::string statusKey;
};

struct AccentDataView {
    bool canAdd = false;
    bool running = false;
    std::string statusKey;
};

struct PublishedCorpusView {
    bool running = false;
    bool cancelRequested = false;
    bool finished = false;
    bool ok = false;
    int percent = -1; // -1: the current step cannot count
    std::string phase;
    std::string detail;
    bool staged = false;
};

// Dictionary update: false when one runs or no thread could start.
bool startDictionaryUpdate();
void requestDictionaryUpdateCancel();
DictionaryUpdateView getDictionaryUpdateView();
// The update's heading, progress bar and outcome in the current ImGui window.
void drawDictionaryUpdateContent();

bool startMeCabDictionaryFetch();
TokenizerEngineView getTokenizerEngineView();
bool startAccentDataRefetch();
AccentDataView getAccentDataView();

// Starts a new copy with "--restarted" (it installs a staged corpus) and ends the main loop;
// false when no new copy started.
bool restartVeltoscope();

bool startPublishedCorpusFetch();
void requestPublishedCorpusCancel();
PublishedCorpusView getPublishedCorpusView();
// The setting "corpus.build_from_source": whether the screens offer building from sources.
bool corpusBuildFromSourceEnabled();

// At exit, after the main loop: each asks its running job to stop and waits for it.
void shutdownPublishedCorpusFetch();
void shutdownDictionaryJobs();
