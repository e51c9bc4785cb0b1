// velto_cli anki ... against an AnkiConnect of our own, and with nobody answering.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "support/anki_connect_server.h"
#include "velto_cli/cli_helpers.h"

namespace {

using TestCli::Sandbox;
using TestSupport::AnkiConnectServer;
using namespace std::chrono_literals;

struct AnkiCli {
    Sandbox box;
    std::string config;
    explicit AnkiCli(const std::string& url, int timeoutMs = 3000) {
        config = (box.root() / "anki.yml").string();
        std::ofstream(config) << "anki:\n  connect:\n    url: \"" << url << "\"\n    timeout_ms: " << timeoutMs << "\n";
    }
    TestCli::Run run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--config", config, "anki"});
        return box.run(args);
    }
};

struct Case {
    const char* why;
    std::vector<std::string> args;
    int code;
    std::string out; // the whole standard output
    std::string errPart;
};

void runCases(const AnkiCli& cli, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TestCli::Run r = cli.run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    }
}

TEST(AnkiCommands, AgainstAnki) {
    AnkiConnectServer anki;
    anki.addModel("Japanese", {"Expression", "Reading", "Meaning"});
    anki.addDeck("Verbs::N5");
    const std::int64_t existing = anki.addExistingNote(
        "Verbs::N5", "Japanese", {{"Expression", "飲む"}, {"Reading", "のむ"}, {"Meaning", "to drink"}}, {"JLPT_N5"});
    AnkiCli cli(anki.url());
    runCases(cli, {
        {"check", {"check"}, 0, "Checking AnkiConnect connection...\nConnected (AnkiConnect v6)\n", ""},
        {"decks", {"decks"}, 0, "Decks (2):\n  1. Default\n  2. Verbs::N5\n", ""},
        {"models", {"models"}, 0, "Models (2):\n  1. Basic\n  2. Japanese\n", ""},
        {"fields", {"fields", "Japanese"}, 0, "Fields for \"Japanese\" (3):\n  1. Expression\n  2. Reading\n  3. Meaning\n", ""},
        {"fields of a missing type", {"fields", "Nope"}, 0, "No fields found for \"Nope\".\n", ""},
        {"create-deck", {"create-deck", "Nouns::N4"}, 0, "Deck \"Nouns::N4\" created (or already exists).\n", ""},
        {"empty local database", {"status"}, 0,
         "Local DB: " + (cli.box.dataDir() / "db" / "ankiconnect.db3").string() +
             "\nTotal study items: 0\nConnection: Connected (v6)\n", ""},
        {"card that does not exist", {"card", "42"}, 1, "", "No item found with ID 42"},
    });
    EXPECT_TRUE(anki.decks().count("Nouns::N4"));
    EXPECT_TRUE(anki.decks().count("Nouns")); // Anki makes the parent of a nested deck

    // add: only the surface, then everything; the same word again is a duplicate.
    TestCli::Run r = cli.run({"add", "本", "--meaning", "book"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Added note \\(ID: \\d+\\)\\.\n$"))) << r.out;
    r = cli.run({"add", "猫", "-r", "ねこ", "-m", "cat", "-d", "Nouns::N4", "--model", "Japanese", "-t", "animal N5"});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto notes = anki.notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].deck, "Default");
    EXPECT_EQ(notes[1].model, "Basic");
    EXPECT_EQ(notes[1].fields, (std::vector<std::pair<std::string, std::string>>{{"Front", "本"}, {"Back", "book"}}));
    EXPECT_EQ(notes[2].fields, (std::vector<std::pair<std::string, std::string>>{
                                   {"Expression", "猫"}, {"Reading", "ねこ"}, {"Meaning", "cat"}}));
    EXPECT_EQ(notes[2].tags, (std::vector<std::string>{"animal", "N5"}));
    r = cli.run({"add", "本"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Already in Anki (duplicate).\n"), std::string::npos) << r.out;

    // import, then the imported card by its row id.
    r = cli.run({"import", "--query", "deck:\"Verbs::N5\"", "--limit", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\r[100%] 1/1 飲む"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nImported 1 items.\n"), std::string::npos) << r.out;
    r = cli.run({"status"});
    EXPECT_NE(r.out.find("Total study items: 3\n"), std::string::npos) << r.out; // two added, one imported
    int importedId = 0;
    for (int id = 1; id <= 3 && importedId == 0; ++id)
        if (cli.run({"card", std::to_string(id)}).out.find("飲む") != std::string::npos) importedId = id;
    ASSERT_NE(importedId, 0);
    r = cli.run({"card", std::to_string(importedId)});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "ID:       " + std::to_string(importedId) +
                         "\nSurface:  飲む\nReading:  のむ\nMeaning:  to drink\nTags:     JLPT_N5\nDeck:     Verbs::N5\n"
                         "Model:    Japanese\nJLPT:     N5\nAnki ID:  " + std::to_string(existing) + "\n");

    // Anki refuses: the bridge's error text, exit code 1.
    anki.failAction("findCards", "invalid search: unclosed quote");
    r = cli.run({"import", "-q", "deck:\""});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Import failed (code 9): invalid search: unclosed quote"), std::string::npos) << r.err;
    anki.failAction("addNote", "collection is not available");
    r = cli.run({"add", "犬"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Add failed (code 9): collection is not available"), std::string::npos) << r.err;

    // An old add-on.
    anki.setVersion(4);
    runCases(cli, {{"old add-on", {"check"}, 1, "Checking AnkiConnect connection...\nVersion mismatch (v4). Need AnkiConnect v6+.\n", ""}});

    // Anki gone: the deck list last fetched comes from the cache, and other commands fail clearly.
    anki.setVersion(6);
    EXPECT_EQ(cli.run({"decks"}).code, 0);
    anki.stop();
    runCases(cli, {
        {"check", {"check"}, 1, "Checking AnkiConnect connection...\nDisconnected — is Anki running with AnkiConnect installed?\n", ""},
        {"cached decks", {"decks"}, 1,
         "Decks (4), from the local cache — Anki not reachable:\n  1. Default\n  2. Nouns\n  3. Nouns::N4\n  4. Verbs::N5\n",
         "Error: Could not fetch deck names. Is Anki running?"},
        {"models", {"models"}, 1, "", "Error: Could not fetch model names. Is Anki running?"},
        {"fields", {"fields", "Basic"}, 1, "", "Error: Could not fetch fields for \"Basic\". Is Anki running?"},
        {"create-deck", {"create-deck", "X"}, 1, "", "Failed to create deck \"X\". Is Anki running?"},
        {"add", {"add", "犬"}, 1, "Adding \"犬\" to deck \"Default\"...\n", "Add failed (code 1): "},
        {"import", {"import"}, 1, "\r[0%] Searching: is:due\n", "Import failed (code 1): "},
    });
    r = cli.run({"status"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Connection: Disconnected\n"), std::string::npos) << r.out;
}

// Whether text holds a byte a terminal acts on: a C0 control other than the line break, DEL,
// or the C1 control introducer U+009B.
bool holdsControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9B) return true;
    }
    return false;
}

// Names and fields from Anki carrying escape sequences, a bell, a C1 command and a NUL reach
// the terminal whole and escaped, in every command that prints them.
TEST(AnkiCommands, OutsideTextIsPrintedWholeAndEscaped) {
    using namespace std::string_literals;
    AnkiConnectServer anki;
    anki.addDeck("Evil\x1b[2J\x07");
    anki.addDeck("Cut\0Hidden"s);
    anki.addModel("M\x1b]0;title\x07", {"F\x1b[31m", "Back\0Hidden"s});
    anki.addExistingNote("Cut\0Hidden"s, "M\x1b]0;title\x07",
                         {{"F\x1b[31m", "猫\x1b[2J"}, {"Back\0Hidden"s, "cat\0 hidden\xc2\x9b" "1m"s}}, {"tag\x1b[5m"});
    AnkiCli cli(anki.url());
    const struct {
        const char* why;
        std::vector<std::string> args;
        std::vector<std::string> shown; // each on the standard output
    } cases[] = {
        {"decks", {"decks"}, {"  1. Cut\\x00Hidden\n", "Evil\\x1b[2J\\x07\n"}},
        {"models", {"models"}, {"M\\x1b]0;title\\x07\n"}},
        {"fields", {"fields", "M\x1b]0;title\x07"},
         {"Fields for \"M\\x1b]0;title\\x07\" (2):\n", "  1. F\\x1b[31m\n", "  2. Back\\x00Hidden\n"}},
        {"a deck made", {"create-deck", "New\x1b[2J"}, {"Deck \"New\\x1b[2J\" created"}},
        {"import", {"import", "--query", "deck:Cut*"}, {"Imported 1 items."}},
        {"the imported card", {"card", "1"},
         {"Surface:  猫\\x1b[2J\n", "Meaning:  cat\\x00 hidden\\xc2\\x9b1m\n", "Tags:     tag\\x1b[5m\n",
          "Deck:     Cut\\x00Hidden\n", "Model:    M\\x1b]0;title\\x07\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TestCli::Run r = cli.run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& part : c.shown) EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
        EXPECT_FALSE(holdsControl(r.out)) << r.out;
        EXPECT_FALSE(holdsControl(r.err)) << r.err;
    }
}

// velto_cli anki add killed (kill -9) while each of its requests is under way, then the same add
// again: the note is in Anki once, and the retry puts it in the local record with Anki's id,
// also when the killed add had already made it in Anki.
TEST(AnkiCommands, AnAddKilledAtEachStepIsHealedByItsRetry) {
    for (const char* step : {"modelFieldNames", "addNote"}) {
        SCOPED_TRACE(step);
        AnkiConnectServer anki;
        AnkiCli cli(anki.url());
        const std::string word = std::string("語-") + step;
        anki.delayAction(step, 60s);
        const int pid = cli.box.start({"--config", cli.config, "anki", "add", word});
        ASSERT_TRUE(anki.waitForAction(step));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        // The held request is answered now, to nobody: the note is made in Anki or not, as it
        // would be by an Anki that had the request when the program died.
        anki.delayAction(step, 0ms);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (anki.answered(step) == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
        ASSERT_EQ(anki.answered(step), 1);
        const std::size_t inAnki = anki.notes().size();
        EXPECT_EQ(inAnki, std::string(step) == "addNote" ? 1u : 0u);

        const TestCli::Run retry = cli.run({"add", word});
        EXPECT_EQ(retry.code, 0) << retry.err;
        const auto notes = anki.notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].fields[0].second, word);
        const std::string id = std::to_string(notes[0].id);
        EXPECT_NE(retry.out.find(inAnki == 1 ? "Already in Anki (duplicate).\nThe local record holds it (Anki ID: " + id + ").\n"
                                             : "Added note (ID: " + id + ")."),
                  std::string::npos)
            << retry.out;
        EXPECT_NE(cli.run({"status"}).out.find("Total study items: 1\n"), std::string::npos);
        const TestCli::Run card = cli.run({"card", "1"});
        EXPECT_NE(card.out.find("Surface:  " + word + "\n"), std::string::npos) << card.out;
        EXPECT_NE(card.out.find("Anki ID:  " + id + "\n"), std::string::npos) << card.out;
        std::printf("[ killed at %s ] retry said: %s", step, retry.out.c_str());
        // Once more changes nothing.
        EXPECT_EQ(cli.run({"add", word}).code, 0);
        EXPECT_EQ(anki.notes().size(), 1u);
        EXPECT_NE(cli.run({"status"}).out.find("Total study items: 1\n"), std::string::npos);
    }
}

TEST(AnkiCommands, NobodyAnswersAndNoDatabase) {
    AnkiCli cli("http://127.0.0.1:9"); // the discard port: nothing listens there
    runCases(cli, {
        {"empty cache", {"decks"}, 1, "", "Error: Could not fetch deck names. Is Anki running?"},
        {"check", {"check"}, 1, "Checking AnkiConnect connection...\nDisconnected — is Anki running with AnkiConnect installed?\n", "[anki:"},
        // A file where a folder would have to be.
        {"database that cannot be opened", {"--db", cli.config + "/a.db3", "status"}, 1, "",
         "Error: Failed to create AnkiConnect context (db: " + cli.config + "/a.db3)"},
    });
}

TEST(AnkiCommands, RepliesOfTheWrongKindAreFailures) {
    AnkiConnectServer anki;
    anki.addDeck("Verbs::N5");
    anki.addExistingNote("Verbs::N5", "Basic", {{"Front", "飲む"}, {"Back", "to drink"}});
    AnkiCli cli(anki.url());
    const std::vector<std::pair<int, std::string>> garbage = {
        {200, "not JSON at all"},
        {500, "Internal Server Error"},
        {200, R"(["an old add-on's bare list"])"},
        {200, R"({"result": "Default", "error": null})"},
        {200, R"({"result": {"Default": 1}, "error": null})"},
        {200, R"({"result": [1, 2], "error": null})"},
        {200, R"({"result": null, "error": "collection is not available"})"},
        {200, R"({"result": null, "error": null})"},
    };
    for (const auto& [status, body] : garbage) {
        SCOPED_TRACE(body);
        anki.replyRaw("deckNames", status, body);
        runCases(cli, {{"decks", {"decks"}, 1, "", "Error: Could not fetch deck names."}});

        // A field list is a list of names; a refusal other than "no such note type" is a failure.
        anki.replyRaw("modelFieldNames", status, body);
        runCases(cli, {{"fields", {"fields", "Basic"}, 1, "", "Error: Could not fetch fields for \"Basic\"."}});
        anki.replyRaw("modelFieldNames", 0, "");

        // A deck is made only when Anki answers with its id.
        anki.replyRaw("createDeck", status, body);
        runCases(cli, {{"create-deck", {"create-deck", "Nouns"}, 1, "", "Failed to create deck \"Nouns\"."}});
    }
    anki.replyRaw("deckNames", 0, "");
    anki.replyRaw("createDeck", 0, "");

    // The cards found, and the cards' details, each of a type that is not theirs.
    const std::vector<std::pair<const char*, std::string>> importReplies = {
        {"findCards", R"({"result": "is:due", "error": null})"},
        {"findCards", R"({"result": ["17000000000010"], "error": null})"},
        {"findCards", R"({"result": {"cards": []}, "error": null})"},
        {"cardsInfo", R"({"result": [1, 2], "error": null})"},
        {"cardsInfo", R"({"result": {"cardId": 1}, "error": null})"},
    };
    for (const auto& [action, body] : importReplies) {
        SCOPED_TRACE(std::string(action) + " " + body);
        anki.replyRaw(action, 200, body);
        const TestCli::Run r = cli.run({"import", "--query", "deck:Verbs::N5"});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.err.find("Import failed (code 3): "), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Imported"), std::string::npos) << r.out;
        anki.replyRaw(action, 0, "");
    }
    const TestCli::Run r = cli.run({"import", "--query", "deck:Verbs::N5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Imported 1 items."), std::string::npos) << r.out;
}

TEST(AnkiCommands, AStuckAnkiEndsTheWaitWithAnError) {
    AnkiConnectServer anki;
    anki.delayAction("addNote", 120s); // until the server stops
    AnkiCli cli(anki.url(), 400);
    const auto start = std::chrono::steady_clock::now();
    const TestCli::Run r = cli.run({"add", "遅い"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Add failed (code 2): "), std::string::npos) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the command waited for Anki's answer";
}

} // namespace
