#include "velto_app/card/card_speech.h"

#include "velto_platform/common/speech.h"

namespace VeltoUI::Speech {

bool primeJapaneseVoiceAvailability() {
    static const bool available = Velto::Platform::Speech::reason().empty();
    return available;
}

} // namespace VeltoUI::Speech
