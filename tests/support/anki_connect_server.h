#pragma once
// A small AnkiConnect (API version 6) of our own on 127.0.0.1 for tests of the flashcard
// bridge: decks, note types and notes held in memory; the actions version, deckNames,
// modelNames, modelFieldNames, createDeck, addNote, findNotes, notesInfo, findCards and
// cardsInfo; searches by deck ("deck:Name", "\"deck:Name\"", quoted names with backslash
// escapes, a trailing '*' wildcard), by note type ("note:Name"), by a field's whole text
// ("Field:text"), "card:1", "is:due" and "nid:"; a forced error reply for
// an action, a raw reply of any kind, a slow reply, and an add-on version of choice.
// Its code lives in anki_connect_server.cpp, compiled once in the tests' support library:
// compiled in every file that uses it, its JSON handling took seconds per file.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/loopback_server.h"

namespace TestSupport {

class AnkiConnectServer {
public:
    struct Note {
        std::int64_t id = 0;
        std::string deck, model;
        std::vector<std::pair<std::string, std::string>> fields; // in the note type's order
        std::vector<std::string> tags;
    };

    AnkiConnectServer();
    ~AnkiConnectServer();

    // Held requests are let go, then the server stops.
    void stop();
    std::string url() const { return m_http.url(""); }

    // --- the collection ---
    void addDeck(const std::string& name);
    void addModel(const std::string& name, std::vector<std::string> fields);
    std::int64_t addExistingNote(const std::string& deck, const std::string& model,
                                 std::vector<std::pair<std::string, std::string>> fields,
                                 std::vector<std::string> tags = {});
    std::vector<Note> notes();
    std::set<std::string> decks();

    // --- behaviour ---
    void setVersion(int v);
    // The next replies to `action` carry this error (empty: answer normally again).
    void failAction(const std::string& action, const std::string& error);
    // Replies to `action` come after this delay; a delay of 0 also lets go of the requests
    // held at that moment, and so does stop().
    // The action is answered with this HTTP status and body as they stand (garbage, a wrong
    // type in the envelope, a server error); an empty body takes the override away.
    void replyRaw(const std::string& action, int status, const std::string& body);
    void delayAction(const std::string& action, std::chrono::milliseconds delay);
    // How many requests for `action` have been answered.
    int answered(const std::string& action);
    // Every request's action and query (for searches), in order.
    std::vector<std::string> actions();
    // Waits until a request for `action` has come in (a delayed one is then being held); false
    // when none came within `limit`.
    bool waitForAction(const std::string& action, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Anki's search over one note for the query forms the bridge sends.
    static bool matches(const Note& n, const std::string& query);

private:
    std::optional<std::pair<int, std::string>> rawReply(const std::string& body);
    nlohmann::json answer(const std::string& body);

    LoopbackServer m_http;
    std::mutex m_mtx;
    int m_version = 6;
    std::int64_t m_nextId = 1700000000001;
    std::set<std::string> m_decks;
    std::map<std::string, std::vector<std::string>> m_models;
    std::vector<Note> m_notes;
    std::map<std::string, std::string> m_failures;
    std::map<std::string, std::pair<int, std::string>> m_raw;
    std::map<std::string, std::chrono::milliseconds> m_delays;
    std::condition_variable m_delayChanged;
    bool m_stopping = false;
    std::map<std::string, int> m_answered;
    std::vector<std::string> m_actions;
};

} // namespace TestSupport
