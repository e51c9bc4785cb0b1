// The system's Japanese font through fontconfig, mapped into memory once.
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/system_fonts.h"

namespace Velto::Platform::SystemFonts {
namespace {

// A kanji every Japanese font has; a match without it is a Latin face standing in.
constexpr FcChar32 kProbe = 0x6F22;   // 漢

// Asks fontconfig for the closest match and accepts it only if it has the probe kanji. An empty
// path means that no usable font was found.
FontFile match() {
    FontFile found;
    if (!FcInit()) return found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Noto Sans CJK JP:lang=ja:style=Regular"));
    if (pattern == nullptr) return found;
    // Both substitutions have to run before FcFontMatch, which expects a pattern completed with
    // the configured rules and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* best = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (best == nullptr) return found;
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    int index = 0;
    // FcFontMatch returns its nearest font even when nothing fits the request, so the character
    // set decides.
    if (FcPatternGetString(best, FC_FILE, 0, &file) == FcResultMatch && file != nullptr &&
        FcPatternGetCharSet(best, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, kProbe)) {
        found.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(best, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
    }
    // The file name and character set belong to this pattern; the path has to be copied before it
    // is destroyed.
    FcPatternDestroy(best);
    return found;
}

// Leaves bytes untouched when the file cannot be opened, is empty or cannot be mapped. The mapping
// outlives the descriptor, so the file is closed at once; the mapping itself is kept for the rest
// of the run.
void mapInto(FontFile& font) {
    const int fd = open(font.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info{};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        void* at = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) font.bytes = {static_cast<const std::uint8_t*>(at), static_cast<size_t>(info.st_size)};
    }
    close(fd);
}

// The supplementary plane's unified ideographs (extensions B to F).
constexpr FcChar32 kRareFirst = 0x20000;
constexpr FcChar32 kRareLast = 0x2EBEF;

// Goes through every font fontconfig lists and picks the one that covers the most code points of
// the rare range.
FontFile widestRare() {
    FontFile found;
    if (!FcInit()) return found;
    FcCharSet* rare = FcCharSetCreate();
    for (FcChar32 c = kRareFirst; c <= kRareLast; ++c) FcCharSetAddChar(rare, c);
    // An empty pattern matches every font; the object set names the properties each result
    // carries.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    FcChar32 best = 0;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        FcCharSet* chars = nullptr;
        int index = 0;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch)
            continue;
        const FcChar32 covered = FcCharSetIntersectCount(chars, rare);
        // Starting from 0, this drops fonts without any rare kanji and lets the earlier font win a
        // tie: counts of 0, 500, 500 and 900 select the second font, then the fourth.
        if (covered <= best) continue;
        best = covered;
        found.path = reinterpret_cast<const char*>(file);
        // Set to 0 when absent, or the index of an earlier candidate would remain beside the new
        // path.
        found.index = FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    }
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(rare);
    return found;
}

} // namespace

// The search and the mapping happen on the first call only; later calls return the same object,
// empty or not.
const FontFile& rareIdeographs() {
    static FontFile font;
    static std::once_flag once;
    std::call_once(once, [] {
        font = widestRare();
        if (!font.path.empty()) mapInto(font);
        if (!font.empty()) BT_INFO("Fonts: rare kanji from {} (face {})\n", font.path, font.index);
    });
    return font;
}

const FontFile& japanese() {
    static FontFile font;
    static std::once_flag once;
    std::call_once(once, [] {
        font = match();
        if (!font.path.empty()) mapInto(font);
        if (font.empty())
            BT_WARN("Fonts: no system font with kanji; characters outside the embedded fonts show as boxes\n");
        else
            BT_INFO("Fonts: system Japanese font {} (face {})\n", font.path, font.index);
    });
    return font;
}

} // namespace Velto::Platform::SystemFonts
