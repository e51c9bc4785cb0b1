/*
 * Answers AnkiConnect requests over HTTP from decks, note types and notes held in memory. The POST
 * handler asks rawReply() for an override first and otherwise passes the body to answer(), which
 * records the action, sits out its delay, and only then applies the version, forced errors and the
 * action itself. Tests change and read the same state from their own threads, so m_mtx guards it.
 */
#include "support/anki_connect_server.h"

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

namespace TestSupport {

AnkiConnectServer::AnkiConnectServer() {
    // The starting collection and the route are set up before the server starts, so no request can
    // meet them half done and no lock is needed.
    m_models["Basic"] = {"Front", "Back"};
    m_decks.insert("Default");
    m_http.server().Post("/", [this](const httplib::Request& req, httplib::Response& res) {
        // An override bypasses answer(): such a request is neither delayed nor listed in
        // actions(), so waitForAction() does not see it, though answered() counts it.
        if (const auto raw = rawReply(req.body)) {
            res.status = raw->first;
            res.set_content(raw->second, "application/json");
            return;
        }
        nlohmann::json reply = answer(req.body);
        // Null stands for a body that is not a JSON object, or for an action other than "version"
        // while the set version is below 6.
        if (reply.is_null()) {
            res.status = 500;
            return;
        }
        res.set_content(reply.dump(), "application/json");
    });
    m_http.start();
}

// Stops the server before the members go. m_http is declared first and so destroyed last, after
// the mutex and maps its handler uses.
AnkiConnectServer::~AnkiConnectServer() { stop(); }

// Wakes held requests before stopping the HTTP server, so none has to sit out its delay.
// m_stopping is not set back, so later delays end at once.
void AnkiConnectServer::stop() {
    {
        std::lock_guard lock(m_mtx);
        m_stopping = true;
    }
    m_delayChanged.notify_all();
    m_http.stop();
}

// Adds just this name: unlike createDeck, "A::B" does not bring "A" with it.
void AnkiConnectServer::addDeck(const std::string& name) {
    std::lock_guard lock(m_mtx);
    m_decks.insert(name);
}

void AnkiConnectServer::addModel(const std::string& name, std::vector<std::string> fields) {
    std::lock_guard lock(m_mtx);
    m_models[name] = std::move(fields);
}

// Skips the checks of addNote: the model may be unknown and the note a duplicate. Give at least
// one field, because addNote reads the first field of stored notes of the same model.
std::int64_t AnkiConnectServer::addExistingNote(const std::string& deck, const std::string& model,
                                                std::vector<std::pair<std::string, std::string>> fields,
                                                std::vector<std::string> tags) {
    std::lock_guard lock(m_mtx);
    m_decks.insert(deck);
    Note n{m_nextId++, deck, model, std::move(fields), std::move(tags)};
    m_notes.push_back(n);
    return n.id;
}

std::vector<AnkiConnectServer::Note> AnkiConnectServer::notes() {
    std::lock_guard lock(m_mtx);
    return m_notes;
}

std::set<std::string> AnkiConnectServer::decks() {
    std::lock_guard lock(m_mtx);
    return m_decks;
}

void AnkiConnectServer::setVersion(int v) {
    std::lock_guard lock(m_mtx);
    m_version = v;
}

// The error is applied after the delay and the count, so a failed request still appears in
// actions() and answered(). A version below 6 takes precedence over it.
void AnkiConnectServer::failAction(const std::string& action, const std::string& error) {
    std::lock_guard lock(m_mtx);
    if (error.empty())
        m_failures.erase(action);
    else
        m_failures[action] = error;
}

void AnkiConnectServer::replyRaw(const std::string& action, int status, const std::string& body) {
    std::lock_guard lock(m_mtx);
    if (body.empty())
        m_raw.erase(action);
    else
        m_raw[action] = {status, body};
}

void AnkiConnectServer::delayAction(const std::string& action, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(m_mtx);
        m_delays[action] = delay;
    }
    // Held requests look up their delay again and leave only if it is now 0 or gone; another
    // non-zero value affects later requests, not the time already being waited.
    m_delayChanged.notify_all();
}

// The count rises after the delay but before the reply is sent, so the client may not have its
// answer yet.
int AnkiConnectServer::answered(const std::string& action) {
    std::lock_guard lock(m_mtx);
    return m_answered[action];
}

std::vector<std::string> AnkiConnectServer::actions() {
    std::lock_guard lock(m_mtx);
    return m_actions;
}

// Looks through the whole history, so a request from before the call counts too. The space in the
// prefix lets "findNotes" match "findNotes deck:A" but not a longer action name.
bool AnkiConnectServer::waitForAction(const std::string& action, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(m_mtx);
            for (const auto& a : m_actions)
                if (a == action || a.rfind(action + " ", 0) == 0) return true;
        }
        // Tested after the look, so even a limit of 0 checks once.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Handles an empty query, "is:due" and "nid:" as whole queries, then splits the rest into terms
// and rejects the note at the first that fails. A term of no known form fails as well.
bool AnkiConnectServer::matches(const Note& n, const std::string& query) {
    std::string q = query;
    auto trim = [](std::string s) {
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    q = trim(q);
    if (q.empty() || q == "is:due") return true;
    if (q.rfind("nid:", 0) == 0) return std::to_string(n.id) == q.substr(4);
    // Terms separated by spaces outside quotes; all must hold.
    std::vector<std::string> terms;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < q.size(); ++i) {
        const char c = q[i];
        // A backslash and its character are copied as a pair, so an escaped quote does not toggle
        // quoting and an escaped space does not split. They are resolved per term below.
        if (c == '\\' && i + 1 < q.size()) {
            cur += c;
            cur += q[++i];
        } else if (c == '"') {
            quoted = !quoted;
            cur += c;
        } else if (c == ' ' && !quoted) {
            if (!cur.empty()) terms.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (quoted) return false; // Anki refuses an unclosed quote
    if (!cur.empty()) terms.push_back(cur);
    for (const auto& term : terms) {
        // Drop the quotes and resolve the escapes; remember which '*' were escaped.
        std::string t;
        // One flag per character of t, so literal.back() tells whether its last character was
        // escaped.
        std::vector<bool> literal;
        for (size_t i = 0; i < term.size(); ++i) {
            if (term[i] == '"') continue;
            if (term[i] == '\\' && i + 1 < term.size()) {
                t += term[++i];
                literal.push_back(true);
            } else {
                t += term[i];
                literal.push_back(false);
            }
        }
        if (t == "card:1" || t == "is:due") continue;
        if (t.rfind("note:", 0) == 0) {
            if (n.model != t.substr(5)) return false;
            continue;
        }
        // "Field:value": the whole field, its text taken literally.
        const auto field = std::find_if(n.fields.begin(), n.fields.end(), [&](const auto& f) {
            return t.size() > f.first.size() && t.compare(0, f.first.size() + 1, f.first + ":") == 0;
        });
        // Checked before "deck:", so a field of that name would win. The colon is part of the
        // comparison: "Front" does not claim "FrontSide:x".
        if (field != n.fields.end()) {
            if (field->second != t.substr(field->first.size() + 1)) return false;
            continue;
        }
        if (t.rfind("deck:", 0) != 0) return false;
        std::string name = t.substr(5);
        // "deck:A*" is a wildcard; "deck:A\*" means a deck whose name ends in a star.
        const bool wildcard = !name.empty() && name.back() == '*' && !literal.back();
        if (wildcard) name.pop_back();
        // "deck:Jap*" takes any name starting with "Jap"; "deck:Japanese" takes that deck and
        // "Japanese::Verbs", but not "Japanese2".
        const bool ok = wildcard ? n.deck.rfind(name, 0) == 0
                                 : (n.deck == name || n.deck.rfind(name + "::", 0) == 0);
        if (!ok) return false;
    }
    return true;
}

std::optional<std::pair<int, std::string>> AnkiConnectServer::rawReply(const std::string& body) {
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return std::nullopt;
    std::lock_guard lock(m_mtx);
    const auto raw = m_raw.find(request.value("action", ""));
    if (raw == m_raw.end()) return std::nullopt;
    ++m_answered[raw->first];
    return raw->second;
}

nlohmann::json AnkiConnectServer::answer(const std::string& body) {
    using nlohmann::json;
    json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object()) return nullptr;
    const std::string action = request.value("action", "");
    const json params = request.contains("params") ? request["params"] : json::object();
    std::unique_lock lock(m_mtx);
    // Recorded before the delay, so waitForAction() can see a request that is still held.
    m_actions.push_back(action + (params.contains("query") ? " " + params["query"].get<std::string>() : ""));
    // The wait releases m_mtx, so other requests and the test's calls go on meanwhile. The
    // predicate searches the map anew because the entry may have changed.
    if (auto d = m_delays.find(action); d != m_delays.end() && d->second.count() > 0)
        m_delayChanged.wait_for(lock, d->second, [&] {
            const auto now = m_delays.find(action);
            return m_stopping || now == m_delays.end() || now->second.count() == 0;
        });
    ++m_answered[action];
    // Below version 6 the reply has no result/error envelope: "version" gets the bare number, and
    // null turns into HTTP 500 in the handler.
    if (m_version < 6) return action == "version" ? json(m_version) : json(nullptr);
    auto error = [](const std::string& e) { return json{{"result", nullptr}, {"error", e}}; };
    auto ok = [](json r) { return json{{"result", std::move(r)}, {"error", nullptr}}; };
    if (auto f = m_failures.find(action); f != m_failures.end()) return error(f->second);
    // A request that names no version counts as 4 and is refused.
    if (request.value("version", 4) != 6) return error("the bridge must ask for version 6");
    if (action == "version") return ok(m_version);
    if (action == "deckNames") return ok(json(std::vector<std::string>(m_decks.begin(), m_decks.end())));
    if (action == "modelNames") {
        json names = json::array();
        for (const auto& [name, fields] : m_models) names.push_back(name);
        return ok(names);
    }
    if (action == "modelFieldNames") {
        auto m = m_models.find(params.value("modelName", ""));
        if (m == m_models.end()) return error("model was not found: " + params.value("modelName", ""));
        return ok(m->second);
    }
    if (action == "createDeck") {
        // As in Anki, "A::B" makes "A" too.
        const std::string deck = params.value("deck", "");
        // For "A::B::C" this adds "A" and "A::B"; the full name follows after the loop.
        for (size_t at = deck.find("::"); at != std::string::npos; at = deck.find("::", at + 2))
            m_decks.insert(deck.substr(0, at));
        m_decks.insert(deck);
        // Derived from the number of decks: with only "Default" present, creating "A::B" makes
        // three and returns 1003.
        return ok(static_cast<std::int64_t>(m_decks.size()) + 1000);
    }
    if (action == "addNote") {
        const json& note = params["note"];
        const std::string deck = note.value("deckName", ""), model = note.value("modelName", "");
        if (!m_decks.count(deck)) return error("deck was not found: " + deck);
        auto m = m_models.find(model);
        if (m == m_models.end()) return error("model was not found: " + model);
        // Takes the id without advancing m_nextId, which moves on only once the note has passed
        // all checks; a refused note uses up no id.
        Note n{m_nextId, deck, model, {}, {}};
        // Goes by the model's fields: ones missing from the request become empty, unknown ones are
        // ignored.
        for (const auto& field : m->second) {
            std::string value = note["fields"].contains(field) ? note["fields"][field].get<std::string>() : "";
            n.fields.push_back({field, value});
        }
        if (n.fields.empty() || n.fields[0].second.empty()) return error("cannot create note because it is empty");
        // A duplicate is the same first field within the same model, whatever the deck.
        for (const auto& other : m_notes)
            if (other.model == model && other.fields[0].second == n.fields[0].second)
                return error("cannot create note because it is a duplicate");
        if (note.contains("tags"))
            for (const auto& t : note["tags"]) n.tags.push_back(t.get<std::string>());
        ++m_nextId;
        m_notes.push_back(n);
        return ok(n.id);
    }
    if (action == "findNotes" || action == "findCards") {
        json ids = json::array();
        // Each note has one card, its id being the note id times ten: note 1700000000001 has card
        // 17000000000010. cardsInfo divides by ten to get back.
        for (const auto& n : m_notes)
            if (matches(n, params.value("query", ""))) ids.push_back(action == "findCards" ? n.id * 10 : n.id);
        return ok(ids);
    }
    if (action == "notesInfo" || action == "cardsInfo") {
        json out = json::array();
        const bool cards = action == "cardsInfo";
        // An id without a note adds nothing, so the reply can be shorter than the request.
        for (const auto& id : params[cards ? "cards" : "notes"]) {
            const std::int64_t noteId = cards ? id.get<std::int64_t>() / 10 : id.get<std::int64_t>();
            for (const auto& n : m_notes) {
                if (n.id != noteId) continue;
                json fields = json::object();
                int order = 0;
                // The JSON object sorts its keys by name, so "order" is what carries the field
                // order.
                for (const auto& [name, value] : n.fields) fields[name] = {{"value", value}, {"order", order++}};
                if (cards)
                    out.push_back({{"cardId", id}, {"note", n.id}, {"deckName", n.deck}, {"modelName", n.model},
                                   {"fields", fields}});
                else
                    out.push_back({{"noteId", n.id}, {"modelName", n.model}, {"tags", n.tags}, {"fields", fields}});
            }
        }
        return ok(out);
    }
    return error("unsupported action");
}

} // namespace TestSupport
