/*
 * Builds a small dictionary database from fixture files, drives Dear ImGui frames without a
 * window, and stops the background workers when the test program ends. The database is made once
 * and its path shared through a function-local static, whereas each ImGui context belongs to one
 * object and dies with it. Tests that look words up call the database builder first, so that the
 * path overrides are in place before the lookup service is asked for.
 */
#include "watch_helpers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/imgui_textures.h"
#include "support/temp_dirs.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/watch/translation_worker.h"
#include "velto_core/importers/edict_importer.h"
#include "velto_core/importers/word_importers.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/paths.h"

namespace WatchTest {

std::string useFixtureDictionary() {
    // The lambda runs on the first call only, and C++ makes other threads wait until it has
    // finished. If an import throws, the static stays unset and the next call tries again.
    static const std::string path = [] {
        auto dir = TestSupport::tempDir("watch");
        std::string db = (dir / "corpus.db3").string();
        std::string fixtures = std::string(VELTO_FIXTURES_DIR) + "/dict/";
        SQLite::Database corpus(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction tx(corpus);
        Search::Schema::ensureMeta(corpus);
        Import::importEdict(corpus, fixtures + "edict_small.utf8", fixtures + "jmdict_antonyms_small.json");
        Import::importTatoeba(corpus, fixtures + "tatoeba_small.tsv", "/var/lib/mecab/dic/ipadic-utf8");
        // Without the commit, the transaction's destructor would roll the imports back. The
        // overrides follow it, so the paths never point at a half-filled database.
        tx.commit();
        Settings::setDatabasePathOverrides(db, (dir / "userdict.db3").string());
        return db;
    }();
    return path;
}

Headless::Headless(float fontSize) {
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 300);
    io.DeltaTime = 1.0f / 60.0f;
    // Tells ImGui that textures are created on request, so no font atlas has to be built up front;
    // frame() acknowledges the requests after Render().
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    VeltoUI::Fonts::addBundled(io.Fonts, fontSize, VeltoUI::Fonts::FontSetup());
}

Headless::~Headless() { ImGui::DestroyContext(m_context); }

void Headless::frame(const std::function<void()>& body, ImVec2 mouse) {
    ImGui::SetCurrentContext(m_context);
    ImGui::GetIO().AddMousePosEvent(mouse.x, mouse.y);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    // Zero padding puts the body's first item at (0, 0), so pointer positions equal content
    // positions. Begin() has already read the padding when it is popped, and the body runs with
    // the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("strip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
    TestSupport::acknowledgeTextures();
}

} // namespace WatchTest

namespace {

// Like the program, the tests end the translator and the lookup service before exit.
class StopWorkersAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override {
        VeltoUI::Translation::shutdown();
        if (SnippetProcessor::exists()) SnippetProcessor::get()->stopAndJoin();
    }
};

// GoogleTest owns and deletes the environment; the variable exists only to run the registration
// before main().
[[maybe_unused]] ::testing::Environment* const g_stopWorkers = ::testing::AddGlobalTestEnvironment(new StopWorkersAtTheEnd);

} // namespace
