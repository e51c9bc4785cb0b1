// The program's exit with a save still talking to a stuck Anki: shutdown ends it at once,
// wherever the save stands. Shutdown is the end of the save module's life (its bridge context
// is not used again), so this runs in a test program of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/anki_connect_server.h"
#include "support/temp_dirs.h"
#include "velto_app/flashcards/flashcards.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace {

using namespace std::chrono_literals;
using namespace VeltoUI::Flashcards;

TEST(FlashcardShutdown, DoesNotWaitForAStuckAnki) {
    // Anki takes the connection but never answers the save's first request.
    TestSupport::AnkiConnectServer anki;
    Settings::setDatabasePathOverrides((TestSupport::tempDir("flashcards-exit") / "db" / "corpus.db3").string(), "");
    auto& s = Settings::SettingsManager::get();
    s.setString("anki.connect.url", anki.url());
    s.setInt("anki.connect.timeout_ms", 60000);
    anki.delayAction("version", 120s); // until the server stops
    ASSERT_TRUE(save({"止まる", "とまる", "to stop"}));
    // The save's first request is held up in Anki.
    ASSERT_TRUE(anki.waitForAction("version"));
    const auto start = std::chrono::steady_clock::now();
    shutdown();
    // The transfer notices the interruption at its next progress check, long before Anki answers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_FALSE(saving());
    std::optional<Result> r = takeResult();
    ASSERT_TRUE(r);
    EXPECT_NE(r->outcome, SaveOutcome::saved);
    EXPECT_TRUE(anki.notes().empty());
}

} // namespace
