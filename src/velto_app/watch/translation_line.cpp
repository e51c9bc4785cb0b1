/*
 * Sums up what a translation attempt found in one TranslationLine, then words that line for the
 * strip's row, its hover note and the log. buildTranslationLine() makes the choice once; the other
 * functions only read the result. They test `pending` first, so a line still being waited for
 * shows neither text nor problem. Nothing is kept between calls.
 */
#include "velto_app/watch/translation_line.h"

#include "velto_app/ui_text/ui_text.h"

namespace VeltoUI {

TranslationLine buildTranslationLine(const std::string& example, const std::string& translatorName,
                                     const std::string& translated, const std::string& error, std::int64_t time) {
    TranslationLine line;
    if (!example.empty()) {
        line.kind = 1;
        line.source = Text::tr("watch.source.examples");
        line.text = example;
        line.time = time;
    } else if (!translatorName.empty()) {
        // Text wins over an error. A named translator with neither means the transfer itself
        // failed, while an empty name means none is set and leaves the line at its defaults.
        if (!translated.empty()) {
            line.kind = 2;
            line.source = translatorName;
            line.text = translated;
            line.time = time;
        } else if (!error.empty()) {
            line.problem = Text::fill("watch.translator.failed", {{"name", translatorName}, {"detail", error}});
        } else {
            line.problem = Text::fill("watch.translator.unreachable", {{"name", translatorName}});
        }
    }
    return line;
}

std::string noTranslationMessage() { return Text::tr("watch.no_translation"); }

std::string translationRowText(const TranslationLine& line) {
    if (line.pending) return Text::tr("watch.translation.pending");
    // A kind without text is treated as no translation and falls through to the problem.
    if (line.kind != 0 && !line.text.empty())
        return Text::fill("watch.translation_from", {{"text", line.text}, {"source", line.source}});
    if (!line.problem.empty()) return line.problem;
    return noTranslationMessage();
}

std::string translationNote(const TranslationLine& line) {
    if (line.pending) return {};
    if (line.kind != 0 && !line.text.empty()) {
        const std::string time = Text::shortTime(line.time);
        return Text::fill(line.kind == 1 ? "watch.translation.note.examples" : "watch.translation.note.translator",
                          {{"source", line.source}, {"time", time}});
    }
    // Without a problem the hint is about having no translation; with one it is about the
    // translator.
    return Text::tr(line.problem.empty() ? "watch.no_translation.how" : "watch.translator.how");
}

bool translationNoteAlwaysShown(const TranslationLine& line) {
    return !line.pending && (line.kind == 0 || line.text.empty()) && line.problem.empty();
}

// Names the source but not the translated text, which keeps the translation itself out of the log.
std::string describeTranslation(const TranslationLine& line) {
    if (line.pending) return "pending";
    if (line.kind == 1 || line.kind == 2) return "from " + line.source;
    return line.problem.empty() ? std::string("no source") : line.problem;
}

} // namespace VeltoUI
