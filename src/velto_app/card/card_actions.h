#pragma once
// What the learner does on the word card: the action row's state (save status and message,
// voice, speaking) and the callbacks that look up another word, save, hear, open related
// words, ask for the example words, switch the example order and change the word list.
#include <string>

#include "velto_app/card/card_view.h"
#include "velto_app/card/word_card_data.h"

namespace VeltoUI::CardActions {

// The word saving, hearing and the related words act on: the dictionary form, else the surface.
std::string actionWord(const WordCardModel& model);

// Fills the action fields of the view for this pass.
void fillActions(const CardData::Pass& pass, Card::View& view);
// The callbacks for this pass; slots 1 to 5 only for a found word with no lookup running.
Card::Sink makeSink(const CardData::Pass& pass);

// Adds (or removes) an entry of the learner's word list; false leaves everything as it was.
bool changeMyWord(std::uint32_t entryId, bool add);

} // namespace VeltoUI::CardActions
