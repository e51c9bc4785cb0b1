// Until the flashcard module lands: a save ends at once with the message that saving to Anki
// is not available in this build. Nothing is reported as saved.
#include "velto_app/card/card_save.h"

#include "velto_app/ui_text/ui_text.h"

namespace VeltoUI::CardSave {

namespace {
std::optional<Result> g_pending;
} // namespace

bool save(const Note& note) {
    if (note.word.empty()) return false;
    g_pending = Result{note.word, "card.save.failed", {}, {}, Text::tr("card.save.unavailable"), false};
    return true;
}

bool saving() { return false; }

std::optional<Result> takeResult() {
    std::optional<Result> out;
    out.swap(g_pending);
    return out;
}

bool isSaved(const std::string&) { return false; }

} // namespace VeltoUI::CardSave
