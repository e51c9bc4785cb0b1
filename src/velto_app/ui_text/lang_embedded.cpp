// The table of interface-text files built into the program. The blobs come from
// cmake/lang.cmake; their sizes are only known at link time, so they are copied into the
// table by a static initialiser before main() runs.
#include "velto_app/ui_text/lang.h"

#define VELTO_LANG_BLOB(code, area)                                   \
    extern "C" const char velto_lang_##code##_##area##Data[];         \
    extern "C" const char velto_lang_##code##_##area##End[];          \
    extern "C" const std::uint32_t velto_lang_##code##_##area##Size;

#define VELTO_LANG_AREAS(X, code)                                                                     \
    X(code, _language) X(code, anki) X(code, capture) X(code, card) X(code, common) X(code, dictionary) \
    X(code, grammar) X(code, hotkeys) X(code, menu) X(code, refusal) X(code, settings) X(code, setup)   \
    X(code, tour) X(code, tray) X(code, update) X(code, watch) X(code, welcome)

VELTO_LANG_AREAS(VELTO_LANG_BLOB, en)
VELTO_LANG_AREAS(VELTO_LANG_BLOB, ru)

namespace VeltoUI::Lang {

#define VELTO_LANG_ROW(code, area) {#code, #area, velto_lang_##code##_##area##Data, 0},

EmbeddedLanguageFile kEmbeddedLanguageFiles[] = {
    VELTO_LANG_AREAS(VELTO_LANG_ROW, en)
    VELTO_LANG_AREAS(VELTO_LANG_ROW, ru)
};

const std::size_t kEmbeddedLanguageFileCount = sizeof(kEmbeddedLanguageFiles) / sizeof(kEmbeddedLanguageFiles[0]);

namespace {

#define VELTO_LANG_SIZE(code, area) velto_lang_##code##_##area##Size,

const std::uint32_t* sizes() {
    static const std::uint32_t kSizes[] = {
        VELTO_LANG_AREAS(VELTO_LANG_SIZE, en)
        VELTO_LANG_AREAS(VELTO_LANG_SIZE, ru)
    };
    return kSizes;
}

// Each blob ends in one NUL that its size counts; the table's size leaves it out.
const bool g_sizesFilled = [] {
    for (std::size_t i = 0; i < kEmbeddedLanguageFileCount; ++i) {
        const std::uint32_t blob = sizes()[i];
        kEmbeddedLanguageFiles[i].size = blob > 0 ? blob - 1 : 0;
    }
    return true;
}();

} // namespace

} // namespace VeltoUI::Lang
