// The line translator against a LibreTranslate-speaking server of ours on 127.0.0.1: the
// request it sends, the replies it understands (slow, error, huge, dropped), the example
// sentences that come first, and its worker (newest line only, never blocking the caller,
// bounded shutdown).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/loopback_server.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/watch/translation_worker.h"
#include "velto_core/settings/settings_manager.h"
#include "watch_helpers.h"

namespace {

namespace T = VeltoUI::Translation;
using namespace std::chrono_literals;

// A LibreTranslate-like server: /translate answers "[en] " + q; other paths misbehave on purpose.
class Translator : public ::testing::Test {
protected:
    // Gives each kind of server behaviour its own path, so a test chooses one through the endpoint
    // address alone. The handlers are all registered before the server starts.
    void SetUp() override {
        VeltoUI::Text::initFrom("en", {}, false);
        T::takeResult(); // nothing left over from another test
        auto& s = server.server();
        s.Post("/translate", [this](const httplib::Request& req, httplib::Response& res) {
            // With exceptions turned off, text that is not JSON parses to a discarded value, which
            // is not an object and so gets the 400 reply below.
            const auto body = nlohmann::json::parse(req.body, nullptr, false);
            {
                // Handlers run on the server's threads while the test reads these vectors, so both
                // sides take the mutex.
                std::lock_guard lock(mutex);
                bodies.push_back(req.body);
                contentTypes.push_back(req.get_header_value("Content-Type"));
            }
            if (!body.is_object() || !body.contains("q")) {
                res.status = 400;
                res.set_content(R"({"error":"Invalid request: missing q parameter"})", "application/json");
                return;
            }
            res.set_content(nlohmann::json{{"translatedText", "[en] " + body["q"].get<std::string>()}}.dump(),
                            "application/json");
        });
        s.Post("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                bodies.push_back(req.body);
            }
            // Holds the reply until the test sets released, but for no more than 200 * 50 ms = 10
            // s, so that a test which never releases it cannot hang the server.
            for (int i = 0; i < 200 && !released.load(); ++i) std::this_thread::sleep_for(50ms);
            // Set only after the wait is over, so while it is false the client is still without an
            // answer.
            slowAnswered = true;
            res.set_content(R"({"translatedText":"late"})", "application/json");
        });
        s.Post("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 429;
            // The status alone would be reported as "HTTP 429"; the error member is what gives the
            // user a reason.
            res.set_content(R"({"error":"Slowdown: too many requests"})", "application/json");
        });
        s.Post("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html>Internal Server Error</html>", "text/html");
        });
        s.Post("/huge", [](const httplib::Request&, httplib::Response& res) {
            // 3 MiB, three times the 1024 KiB the translator accepts, sent with its length known
            // in advance.
            res.set_content("{\"translatedText\":\"" + std::string(3 << 20, 'a') + "\"}", "application/json");
        });
        s.Post("/huge-chunked", [](const httplib::Request&, httplib::Response& res) {
            // Chunked replies announce no length, so the limit can only be noticed while the data
            // arrives. Pieces of 64 KiB are sent until more than 4 MiB have gone out, unless the
            // client ends the transfer first.
            res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                if (offset > (4u << 20)) {
                    sink.done();
                    return true;
                }
                const std::string chunk(64 * 1024, 'a');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        s.Post("/dropped", [](const httplib::Request&, httplib::Response& res) {
            // Promises a body and sends half of it, then the connection ends.
            res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                // 20 is the number of bytes in this fragment. Returning false afterwards ends the
                // connection with the rest of the 1000 promised bytes unsent.
                sink.write("{\"translatedText\":\"x", 20);
                return false;
            });
        });
        server.start();
    }
    void TearDown() override {
        // Comes first so that a waiting /slow handler returns promptly; otherwise stopping could
        // be held up for the rest of its 10 s.
        released = true;
        T::shutdown();
        T::setExampleLookup({});
        auto& settings = Settings::SettingsManager::get();
        // The settings are shared by the process, so an endpoint left here would point later tests
        // at a server that has stopped.
        settings.setString("strip.translator.endpoint", "");
        settings.setString("strip.translator.name", "");
        server.stop();
        VeltoUI::Text::resetForTests();
    }

    // Points the translator at one path of the test server. It can be called while the worker is
    // running, and the next line to be served uses the new values.
    void configure(const std::string& path, const std::string& name = "Libre") {
        auto& settings = Settings::SettingsManager::get();
        settings.setString("strip.translator.endpoint", server.url(path));
        settings.setString("strip.translator.name", name);
    }

    std::optional<T::Result> waitForResult(std::chrono::milliseconds limit = 20s) {
        std::optional<T::Result> r;
        // A result can be taken only once, so the predicate stores it in r as it tests for it. If
        // the limit passes, r stays empty and the caller has to check it.
        WatchTest::eventually([&] { return (r = T::takeResult()).has_value(); }, limit);
        return r;
    }

    TestSupport::LoopbackServer server;
    std::mutex mutex;
    // Request bodies in order of arrival, from /translate and /slow only. Tests also use its size
    // to see that a request has reached the server.
    std::vector<std::string> bodies;
    std::vector<std::string> contentTypes;
    // Lets /slow answer. Atomic because the test sets it while a server thread polls it.
    std::atomic<bool> released{false};
    std::atomic<bool> slowAnswered{false};
};

TEST(TranslatorRequest, CompactJsonInKeyOrder) {
    // The keys come out in alphabetical order, as nlohmann::json sorts the members of an object by
    // default, so the body can be compared as one string.
    EXPECT_EQ(T::requestBody("箸で食べる"), R"({"format":"text","q":"箸で食べる","source":"ja","target":"en"})");
    EXPECT_EQ(T::requestBody("a\"b\n"), R"({"format":"text","q":"a\"b\n","source":"ja","target":"en"})");
    // Bytes that are not UTF-8 become U+FFFD instead of failing.
    EXPECT_EQ(T::requestBody(std::string("x\xFFy")), "{\"format\":\"text\",\"q\":\"x\xEF\xBF\xBDy\",\"source\":\"ja\",\"target\":\"en\"}");
}

// One reply of the server, as status and body, with the text and error that parseReply should make
// of it.
struct ReplyCase {
    const char* what;
    long status;
    const char* body;
    const char* text;
    const char* error;
};

TEST(TranslatorReply, StatusAndMembers) {
    const ReplyCase cases[] = {
        {"translated", 200, R"({"translatedText":"I eat."})", "I eat.", ""},
        {"error member", 500, R"({"error":"boom"})", "", "boom"},
        {"not JSON", 500, "<html>", "", "HTTP 500"},
        {"empty object", 200, "{}", "", "no translatedText in the reply"},
        {"text ignored outside 2xx", 404, R"({"translatedText":"x"})", "", "HTTP 404"},
        {"both members", 200, R"({"translatedText":"t","error":"e"})", "t", "e"},
        {"members of other types", 200, R"({"translatedText":5,"error":[1]})", "", "no translatedText in the reply"},
        {"an array", 200, R"(["x"])", "", "no translatedText in the reply"},
        {"no status", 0, "", "", "HTTP 0"},
    };
    for (const auto& c : cases) {
        // translatedText counts only with a 2xx status, while an error member is read with any
        // status. A member that is not a string is treated as absent. When neither is usable, the
        // error is made from the status: "HTTP 404" outside 2xx, or a note about the absent text
        // within it.
        const T::Reply r = T::parseReply(c.status, c.body);
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST(TranslatorSentence, SpacesAndBreaksGo) {
    // Blanks are removed and not replaced by a single space, including the ideographic space
    // U+3000 and line breaks, so "。\r\n ok" becomes "。ok".
    EXPECT_EQ(T::asSentence("私は\u3000ご飯を\t食べる。\r\n ok"), "私はご飯を食べる。ok");
    EXPECT_EQ(T::asSentence(""), "");
}

TEST_F(Translator, ProtocolCases) {
    struct Case {
        const char* what;
        const char* path;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"answer", "/translate", "[en] 箸で食べる", ""},
        {"error reply", "/error", "", "Slowdown: too many requests"},
        {"server error page", "/broken", "", "HTTP 500"},
        {"huge reply", "/huge", "", "the reply is larger than 1024 KiB"},
        {"huge chunked reply", "/huge-chunked", "", "the reply is larger than 1024 KiB"},
        {"dropped connection", "/dropped", "", ""},
        {"no such path", "/nothing", "", "HTTP 404"},
    };
    for (const auto& c : cases) {
        // Called directly, without the worker. A dropped connection gives neither text nor error,
        // the same as a server that cannot be reached, whereas an oversized reply gives an error
        // and none of its text.
        const T::Reply r = T::translate({"Libre", server.url(c.path)}, "箸で食べる", 5000, nullptr);
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    std::lock_guard lock(mutex);
    ASSERT_FALSE(bodies.empty());
    // The first case goes to /translate, and the other paths in the table record nothing, so the
    // front entry is its request.
    EXPECT_EQ(bodies.front(), R"({"format":"text","q":"箸で食べる","source":"ja","target":"en"})");
    EXPECT_EQ(contentTypes.front(), "application/json");
}

TEST_F(Translator, OnlyWebAddressesAreTried) {
    for (const char* endpoint : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "127.0.0.1:5000",
                                 "dict://127.0.0.1/"}) {
        // A bare host and port is refused like the foreign schemes, because the address has to
        // begin with the scheme. The refusal comes as an error, which sets it apart from a server
        // that does not answer.
        const T::Reply r = T::translate({"Libre", endpoint}, "箸", 2000, nullptr);
        EXPECT_EQ(r.text, "") << endpoint;
        EXPECT_EQ(r.error, "the address must start with http:// or https://") << endpoint;
    }
    // A closed port: unreachable, neither text nor error.
    const T::Reply closed = T::translate({"Libre", "http://127.0.0.1:1/translate"}, "箸", 2000, nullptr);
    EXPECT_EQ(closed.text, "");
    EXPECT_EQ(closed.error, "");
}

TEST_F(Translator, SlowReplyEndsAtTheTimeout) {
    const auto start = std::chrono::steady_clock::now();
    // The server would hold this reply for up to 10 s. Ending in under 3 s shows that the 300 ms
    // limit cut it short, with room for a slow machine. A timeout counts as no answer, so both
    // members stay empty.
    const T::Reply r = T::translate({"Libre", server.url("/slow")}, "箸", 300, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.error, "");
    EXPECT_LT(took, 3s);
}

TEST_F(Translator, WorkerServesTheLineThroughTheServer) {
    configure("/translate");
    // An empty string from the lookup means that no example was found, which sends the worker on
    // to the translator.
    T::setExampleLookup([](const std::string&) { return std::string(); });
    T::request("箸で 食べる");
    const auto r = waitForResult();
    ASSERT_TRUE(r);
    // The result carries the line exactly as requested, so a caller can tell which line it belongs
    // to.
    EXPECT_EQ(r->text, "箸で 食べる");
    EXPECT_EQ(r->translation.kind, 2);
    EXPECT_EQ(r->translation.source, "Libre");
    // The service gets the line as it stands, spaces and all.
    EXPECT_EQ(r->translation.text, "[en] 箸で 食べる");
    EXPECT_GT(r->translation.time, 0);
    EXPECT_FALSE(T::takeResult()) << "a result is taken once";
}

TEST_F(Translator, WorkerTellsErrorsAndUnreachableServers) {
    T::setExampleLookup([](const std::string&) { return std::string(); });
    configure("/error");
    T::request("箸");
    auto r = waitForResult();
    ASSERT_TRUE(r);
    // The server's error member passes through translate() into the line's problem, and the row
    // puts the translator's name before it.
    EXPECT_EQ(VeltoUI::translationRowText(r->translation), "Libre failed: Slowdown: too many requests");
    Settings::SettingsManager::get().setString("strip.translator.endpoint", "http://127.0.0.1:1/translate");
    Settings::SettingsManager::get().setString("strip.translator.name", "");
    T::request("箸");
    r = waitForResult();
    ASSERT_TRUE(r);
    // No name: the address is the name.
    EXPECT_EQ(VeltoUI::translationRowText(r->translation), "Cannot reach http://127.0.0.1:1/translate");
}

TEST_F(Translator, NoTranslatorAndNoExampleSendsNothing) {
    T::setExampleLookup([](const std::string&) { return std::string(); });
    // No endpoint is configured here. A result of kind 0 still arrives, so the caller is not left
    // with a line that stays pending.
    T::request("箸");
    const auto r = waitForResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->translation.kind, 0);
    EXPECT_EQ(VeltoUI::translationRowText(r->translation), "No translation for this line");
    std::lock_guard lock(mutex);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(Translator, StoredExampleSentenceComesFirst) {
    WatchTest::useFixtureDictionary();
    // The search becomes available some time after the dictionary is chosen. A request made before
    // that would find no sentence and go to the translator instead.
    ASSERT_TRUE(WatchTest::eventually([] { return SnippetProcessor::get()->lockSearch().search != nullptr; }));
    configure("/translate");
    // The line with its spaces is found among the stored sentences without them.
    T::request("私は ご飯を\u3000食べる。");
    const auto r = waitForResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->translation.kind, 1);
    EXPECT_EQ(r->translation.text, "I eat rice.");
    EXPECT_EQ(VeltoUI::translationRowText(r->translation), "I eat rice.   — example sentences");
    std::lock_guard lock(mutex);
    EXPECT_TRUE(bodies.empty()) << "the translator is not asked when a sentence is stored";
}

TEST_F(Translator, OnlyTheNewestWaitingLineIsServed) {
    configure("/slow");
    std::vector<std::string> looked;
    std::mutex lookedMutex;
    // Runs on the worker's thread, hence the mutex of its own. It refers to local variables, so
    // the worker must have finished with it before the test returns.
    T::setExampleLookup([&](const std::string& s) {
        std::lock_guard lock(lookedMutex);
        looked.push_back(s);
        return std::string();
    });
    T::request("一");
    // Waits until the server holds the first line. Without this, the next request could replace 一
    // before the worker had picked it up, and the counts below would not hold.
    ASSERT_TRUE(WatchTest::eventually([&] {
        std::lock_guard lock(mutex);
        return bodies.size() == 1;
    }));
    // While the first line waits on the slow server, three more come; only the last is served.
    T::request("二");
    T::request("三");
    T::request("四");
    // The worker is still held by the server: a request() that waited for it would have
    // returned only once the server had answered.
    EXPECT_FALSE(slowAnswered.load()) << "request() waited for the worker";
    // Has to happen before the server is released. 四 was requested while /slow was still set, yet
    // it is answered by /translate, because the settings are read when a line is served and not
    // when it is requested.
    configure("/translate");
    released = true;
    // The first line's answer may be replaced by the newer one before anyone takes it.
    std::optional<T::Result> r;
    // Keeps the latest result and goes on until it belongs to 四, since the "late" answer for 一 may
    // be seen first.
    ASSERT_TRUE(WatchTest::eventually([&] {
        if (auto got = T::takeResult()) r = std::move(got);
        return r && r->text == "四";
    }));
    EXPECT_EQ(r->translation.text, "[en] 四");
    EXPECT_FALSE(waitForResult(300ms));
    std::lock_guard lock(lookedMutex);
    // 二 and 三 were replaced while waiting, so they reached neither the example lookup nor the
    // server, which received two bodies in all.
    EXPECT_EQ(looked, (std::vector<std::string>{"一", "四"}));
    std::lock_guard bodiesLock(mutex);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], T::requestBody("四"));
}

TEST_F(Translator, AFailureInTheWorkerIsShownAndTheWorkerGoesOn) {
    configure("/translate");
    // An exception that leaves a thread's function ends the whole program, so the worker has to
    // catch whatever the lookup throws. 42 is not a std::exception and carries no message, so for
    // it the test asks only for some problem text.
    T::setExampleLookup([](const std::string& s) -> std::string {
        if (s == "壊") throw std::runtime_error("database disk image is malformed");
        if (s == "謎") throw 42;
        return {};
    });
    for (const char* bad : {"壊", "謎"}) {
        T::request(bad);
        const auto r = waitForResult();
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->text, bad);
        EXPECT_EQ(r->translation.kind, 0);
        EXPECT_FALSE(r->translation.problem.empty());
    }
    T::request("壊");
    EXPECT_EQ(VeltoUI::translationRowText(waitForResult()->translation),
              "Translation failed: database disk image is malformed");
    // An ordinary line after the three failures shows that the worker still serves requests.
    T::request("箸");
    const auto r = waitForResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->translation.text, "[en] 箸");
}

TEST_F(Translator, ShutdownAbortsASlowTransferAndALaterRequestStartsAgain) {
    T::shutdown(); // without a worker: nothing to do
    configure("/slow");
    T::setExampleLookup([](const std::string&) { return std::string(); });
    T::request("一");
    // Shutdown is meant to meet the worker in the middle of a transfer, so the request must have
    // reached the server first.
    ASSERT_TRUE(WatchTest::eventually([&] {
        std::lock_guard lock(mutex);
        return bodies.size() == 1;
    }));
    const auto start = std::chrono::steady_clock::now();
    // True means that the worker ended within the limit. released is still false here, so
    // finishing in under 3 s shows that the transfer was aborted and not waited for.
    EXPECT_TRUE(T::shutdownWithin(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    configure("/translate");
    T::takeResult(); // the aborted line's result: the server was not reached
    // The worker is gone after the shutdown, and this request starts one again.
    T::request("二");
    const auto r = waitForResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "二");
    EXPECT_EQ(r->translation.text, "[en] 二");
}

TEST_F(Translator, ShutdownDoesNotWaitForAWorkerThatCannotBeStopped) {
    std::atomic<bool> stuck{true};
    std::atomic<bool> entered{false};
    // Stands for a lookup that cannot be interrupted: it returns only when the test clears stuck,
    // and entered tells the test that the worker is inside it.
    T::setExampleLookup([&](const std::string&) {
        entered = true;
        while (stuck.load()) std::this_thread::sleep_for(5ms);
        return std::string();
    });
    T::request("一");
    // The worker is inside the lookup that will not come back.
    EXPECT_TRUE(WatchTest::eventually([&] { return entered.load(); }));
    const auto start = std::chrono::steady_clock::now();
    // False means that the limit passed with the worker still running. The lower bound of 290 ms
    // below leaves a little room for timer rounding.
    EXPECT_FALSE(T::shutdownWithin(300));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 2s);
    // Once it comes loose it ends by itself, and the translator serves lines again.
    stuck = false;
    T::setExampleLookup([](const std::string&) { return std::string("from the examples"); });
    // The moment at which the old worker ends is not known, so every round drops any result left
    // over, asks again and allows 20 ms for an answer.
    ASSERT_TRUE(WatchTest::eventually([] {
        T::takeResult();
        T::request("二");
        std::this_thread::sleep_for(20ms);
        auto r = T::takeResult();
        return r && r->text == "二";
    }));
}

} // namespace
