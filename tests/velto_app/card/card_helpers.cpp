/*
 * Imports small fixture dictionaries into one SQLite file and draws Dear ImGui frames without a
 * window. Asking for the dictionary also redirects the core's database paths, so a test does that
 * before any lookup meant to read the fixtures. Drawing is separate: a frame feeds in the pointer
 * state, runs the test's body inside a window and then acknowledges texture requests. A global
 * test environment ends the background threads after the last test.
 */
#include "velto_app/card/card_helpers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <gtest/gtest.h>

#include "support/imgui_textures.h"
#include "support/temp_dirs.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/card/card_workers.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/kanji_importers.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/paths.h"

namespace CardTest {

std::string useFixtureDictionary() {
    // The initialiser runs on the first call, even if several threads arrive together; if an
    // import throws, the next call starts over. Later calls only return the path and do not set
    // the override again.
    static const std::string path = [] {
        auto dir = TestSupport::tempDir("card");
        std::string db = (dir / "corpus.db3").string();
        const std::string f = std::string(VELTO_FIXTURES_DIR) + "/dict/";
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Spans every import, so a throw before the commit rolls them back together.
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, f + "edict_small.utf8", f + "jmdict_antonyms_small.json");
        Import::importTatoeba(corpus, f + "tatoeba_small.tsv", "/var/lib/mecab/dic/ipadic-utf8");
        Import::importKanjidic(corpus, f + "kanjidic2_small.xml.gz", {f + "kanjium_lookalikes.txt"});
        Import::importKanjiVg(corpus, f + "kvg_small.tar.xz");
        Import::importSynonyms(corpus, f + "synonyms_small.json");
        Import::importUniDic(corpus, {f + "ipadic/Noun.csv", f + "ipadic/Verb.csv"}, f + "accents_small.txt");
        tx.commit();
        Settings::setDatabasePathOverrides(db, (dir / "userdict.db3").string());
        return db;
    }();
    return path;
}

Headless::Headless() {
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(900, 700);
    io.DeltaTime = 1.0f / 60.0f;
    // Tells Dear ImGui that texture requests will be served during frames, which
    // acknowledgeTextures does after Render.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    VeltoUI::Fonts::addBundled(io.Fonts, 18.0f, VeltoUI::Fonts::FontSetup());
}

Headless::~Headless() { ImGui::DestroyContext(m_context); }

// The position is queued before the button because Dear ImGui puts off a move that follows a
// button change to the next frame. A full click takes two calls, one with click true and one with
// it false. A fatal assertion inside body leaves only the lambda, so End and Render still run.
void Headless::frame(const std::function<void()>& body, ImVec2 mouse, bool click) {
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(mouse.x, mouse.y);
    io.AddMouseButtonEvent(0, click);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    ImGui::Render();
    TestSupport::acknowledgeTextures();
}

} // namespace CardTest

namespace {

// Like the program, the tests end the lookup service's worker and the card's background work
// before the data they use is destroyed at exit.
class StopBackgroundWorkAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override {
        VeltoUI::CardWorkers::shutdown();
        if (SnippetProcessor::exists()) SnippetProcessor::get()->stopAndJoin();
    }
};

// Registered during static initialisation, before the tests run; GoogleTest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const g_stop = ::testing::AddGlobalTestEnvironment(new StopBackgroundWorkAtTheEnd);

} // namespace
