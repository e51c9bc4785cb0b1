/*
 * Fills the card's view with the state of its save, speech and word-list actions, and builds the
 * callbacks that the card's buttons run. fillActions copies what is known now into the view, while
 * makeSink hands out closures that act later. The two meet in one static ActionState: a click
 * clears a message or sets the speaking time there, and a later fillActions shows it. Save results
 * and speech problems are polled there too, so fillActions must keep being called for them to
 * appear.
 */
#include "velto_app/card/card_actions.h"

#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/card/card_save.h"
#include "velto_app/card/card_voice_setup.h"
#include "velto_app/card/card_speech.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/notes/word_notes.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/settings/settings_manager.h"

namespace VeltoUI::CardActions {

namespace {

struct ActionState {
    std::string actionsFor;
    std::string saveMessage;
    std::string speechMessage;
    bool saved = false;
    double speakingUntil = 0;
};

// Built on first use and kept for the whole run, so messages outlast the view and sink they were
// made for.
ActionState& actionState() {
    static ActionState s;
    return s;
}

std::string messageOf(const CardSave::Result& result) {
    return Text::fill(result.messageKey,
                      {{"word", result.word}, {"deck", result.deck}, {"model", result.model}, {"error", result.error}});
}

} // namespace

// The dictionary form is what gets saved, spoken and compared with save results; the surface
// stands in when that form is empty.
std::string actionWord(const WordCardModel& model) {
    return model.dictionaryForm.empty() ? model.surface : model.dictionaryForm;
}

// The stored notes change first: if that fails, the set in memory and the known words stay as they
// were, and the caller gets false.
bool changeMyWord(std::uint32_t entryId, bool add) {
    const bool done = add ? Notes::notesAddWord(entryId, 0) : Notes::notesRmWord(entryId, 0);
    if (!done) return false;
    if (add)
        CardData::myWords().insert(entryId);
    else
        CardData::myWords().erase(entryId);
    Notes::KnownWords::shared().refresh();
    return true;
}

void fillActions(const CardData::Pass& pass, Card::View& view) {
    ActionState& s = actionState();
    if (std::string problem = Speech::takeProblemMessage(); !problem.empty()) {
        s.speechMessage = std::move(problem);
        // Zero lies behind any running clock, so the speaking mark goes out in this same pass.
        s.speakingUntil = 0;
    }
    view.speaking = ImGui::GetTime() < s.speakingUntil;
    view.speechMessage = s.speechMessage;
    if (!pass.found || pass.busy) return;
    const std::string word = actionWord(CardData::cardModel());
    if (pass.word != s.actionsFor) {
        // The saved mark is looked up only when the word changes, not on each pass; after that,
        // only a save result alters it.
        s.actionsFor = pass.word;
        s.saveMessage.clear();
        s.speechMessage.clear();
        s.saved = CardSave::isSaved(word);
    }
    // Taken after the reset above, so a result arriving in the same pass as a new word is not
    // wiped.
    if (auto result = CardSave::takeResult()) {
        // A result is always told, even when the learner has moved on to another word: the
        // message names its word. Only a result for this word changes its saved mark.
        if (result->word == word) {
            s.saveMessage = messageOf(*result);
            s.saved = result->inFlashcards;
        } else {
            s.saveMessage = Text::fill("card.save.other_word", {{"word", result->word}, {"message", messageOf(*result)}});
        }
    }
    const int voice = Speech::japaneseVoiceAvailability();
    view.actions = cardActions(CardActionInputs{pass.card->words.front().id, CardData::cardModel().spans.size(), voice == 1});
    view.voice = voice == 0 ? 0 : (voice == 1 ? 1 : 2);
    view.voiceLabel = Speech::synthesisedLabel();
    view.saving = CardSave::saving();
    view.saved = s.saved;
    view.saveMessage = s.saveMessage;
}

Card::Sink makeSink(const CardData::Pass& pass) {
    Card::Sink sink;
    sink.lookUp = [](const std::string& text) { SnippetProcessor::get()->addSnippet(text, std::string()); };
    sink.wantExampleWords = [] { SnippetProcessor::get()->wantExampleWords(); };
    sink.iPlusOneChanged = [](bool on) {
        auto& settings = Settings::SettingsManager::get();
        settings.setBool("card.examples.i_plus_one", on);
        settings.save();
    };
    sink.myWordChanged = [](std::uint32_t id, bool add) { changeMyWord(id, add); };
    if (!pass.found || pass.busy) return sink;

    // Copied, as the closures below may run after the card's model has changed.
    const WordCardModel model = CardData::cardModel();
    const std::string word = actionWord(model);
    const std::uint32_t entryId = pass.card->words.front().id;
    sink.save = [model, word] {
        // A reading equal to the word is left empty.
        CardSave::Note note{word, model.dictionaryReading == word ? std::string() : model.dictionaryReading,
                            model.meaning};
        if (CardSave::save(note)) actionState().saveMessage.clear();
    };
    sink.speak = [word] {
        actionState().speechMessage.clear();
        // The mark is timed, not tied to the sound's end: speech begun at 10.0 s shows until 11.5
        // s.
        if (!word.empty() && Speech::speakJapanese(word)) actionState().speakingUntil = ImGui::GetTime() + 1.5;
    };
    sink.setUpVoice = [] { CardVoiceSetup::open(); };
    sink.voiceSetupPopup = [] { CardVoiceSetup::drawPopup(); };
    sink.relations = [entryId, model, word] {
        // The lease lives until the return, so it covers the whole gathering; without a search the
        // view is built from empty relationships.
        auto lease = SnippetProcessor::get()->lockSearch();
        if (!lease.search) return relationshipsView(WordRelationships{}, kRelatedWordsPerList);
        return relationshipsView(gatherRelationships(*lease.search, entryId, model.dictionaryReading, word),
                                 kRelatedWordsPerList);
    };
    return sink;
}

} // namespace VeltoUI::CardActions
