// The dictionaries section: where the dictionary file is, the data jobs (dictionary update,
// published-corpus download, finer word splitting, pitch-accent data) and a switch per dictionary.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "brisktrace/brisktrace.h"

#include "velto_app/app/drawn_text_log.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/setup/column_fit.h"
#include "velto_app/setup/corpus_sizes.h"
#include "velto_app/setup/settings_parts.h"
#include "velto_app/setup/size_text.h"
#include "velto_app/setup/update_window.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_platform/common/locale.h"

namespace VeltoSettings {
namespace {

namespace Text = VeltoUI::Text;

// One table row, copied from the settings. The checkbox writes straight into enabled; lastUpdate
// is a time for localTime(), with 0 for never.
struct CachedDictionary {
    std::string name;
    std::int64_t urlCount = 0;
    bool enabled = false;
    std::int64_t lastUpdate = 0;
};

// What the section keeps between frames, so that the list and the path are not read from the
// settings at each draw. The status is kept as a text key and a value and turned into words only
// when drawn.
struct SectionState {
    std::vector<CachedDictionary> cachedDictionaries;
    std::string statusKey;
    std::string statusValue;
    bool initialized = false;
    // True once the result of a finished update has been taken over, so that the list is reloaded
    // once and not at every frame.
    bool lastUpdateResultApplied = false;
    std::string cachedDbPath;
};

SectionState& state() {
    static SectionState s;
    return s;
}

// Replaces the whole vector, so no reference to a CachedDictionary may be held across this call.
// The new list is complete before it takes the old one's place.
void reloadDictionaryList() {
    std::vector<CachedDictionary> list;
    for (const std::string& name : Settings::getDictionaryNames())
        list.push_back({name, static_cast<std::int64_t>(Settings::getDictionaryUrls(name).size()),
                        Settings::isDictionaryEnabled(name), Settings::getDictionaryLastUpdate(name)});
    state().cachedDictionaries = std::move(list);
}

// Leaving out the value clears the old one, so a dictionary's name does not linger into the next
// status.
void setStatus(const std::string& key, const std::string& value = {}) {
    state().statusKey = key;
    state().statusValue = value;
}

// A line of the section whose text changes (the status line, the download's outcome), logged
// at debug level when it does, so that a learner's log says what the screen told them.
void noteShown(const char* what, const std::string& text) {
    static std::map<std::string, std::string> s_last;
    // A new entry starts as an empty string, so an empty first text is not logged.
    std::string& last = s_last[what];
    if (last == text) return;
    last = text;
    BT_DEBUG("Settings: {} shows \"{}\"\n", what, text);
}

std::string lastUpdateText(std::int64_t when) {
    if (when == 0) return Text::tr("settings.dictionaries.never");
    const std::tm tm = Velto::Platform::Locale::localTime(when);
    char buf[64];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified.
    // A normal date such as "2024-03-05 14:07" takes 16 characters.
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) == 0) return Text::tr("settings.dictionaries.unknown");
    return buf;
}

// What building from the sources reads, beside the published corpus's size (once known).
std::string buildFromSourceHint() {
    static std::uint64_t s_sourceBytes = 0;
    static bool s_counted = false;
    // Added up on the first call only, because the hint is drawn every frame. The sum covers the
    // dictionaries enabled at that moment.
    if (!s_counted) {
        for (const std::string& name : Settings::getDictionaryNames())
            if (Settings::isDictionaryEnabled(name)) s_sourceBytes += DictManagement::localSourceBytes(Settings::getDictionaryUrls(name));
        s_counted = true;
    }
    const std::optional<DictManagement::CorpusSizes> corpus = CorpusOffer::published();
    // Both sizes are needed for the sized hint; with either one unknown or zero sources the
    // wording without numbers is used. The optional is tested before it is dereferenced.
    if (s_sourceBytes == 0 || !corpus || !corpus->ok) return Text::tr("settings.build_from_source.hint_unsized");
    return Text::fill("settings.build_from_source.hint",
                      {{"sources", VeltoUI::sizeText(s_sourceBytes)}, {"corpus", VeltoUI::sizeText(corpus->downloadBytes)}});
}

// A button beside the last item when it fits there, else on a line of its own: one past the
// window's edge is cut and hard to hit (a third button at the default width, a Russian label).
void sameLineIfItFits(const char* label) {
    // Call this right after the previous item and before the new button, since GetItemRectMax()
    // speaks of the last item drawn. The true passed to CalcTextSize leaves a "##id" suffix out of
    // the width.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize(label, nullptr, true).x + style.FramePadding.x * 2.0f;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // With the last item ending at 300, spacing 8, a text of 120 and padding 4 on each side, the
    // button would end at 436; it stays on the line if the right edge is at 436 or beyond.
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
}

// Shows one of four states: running, staged and waiting for a restart, installed, or failed with a
// reason. With no fetch started it draws nothing.
void drawCorpusBlock(const PublishedCorpusView& corpus) {
    if (!corpus.running && !corpus.finished) return;
    ImGui::Spacing();
    // Tested before the outcome, because a view taken just as the worker ends can say both running
    // and finished.
    if (corpus.running) {
        // ProgressBar takes a fraction, so 45 becomes 0.45. A negative percentage means none is
        // known, and the bar is left out.
        if (corpus.percent >= 0) ImGui::ProgressBar(static_cast<float>(corpus.percent) / 100.0f, ImVec2(-1, 0));
        const std::string key = Text::keyFor("update.corpus.", corpus.phase);
        // A phase without a text of its own falls back to the general wording.
        ImGui::TextUnformatted(!corpus.phase.empty() && Text::has(key) ? Text::tr(key) : Text::tr("setup.stage.default"));
        ImGui::SetWindowFontScale(VeltoType::kBody);
        // The fetch goes on until the worker notices the cancel, so the button gives way to a
        // notice for that time.
        if (corpus.cancelRequested) {
            ImGui::TextDisabled("%s", Text::tr("settings.cancelling"));
        } else if (ImGui::Button(Text::label("settings.cancel_download"))) {
            requestPublishedCorpusCancel();
        }
        ImGui::SetWindowFontScale(VeltoType::kBody);
    } else if (corpus.ok && corpus.staged) {
        ImGui::TextWrapped("%s", Text::tr("settings.downloaded"));
        noteShown("download", Text::tr("settings.downloaded"));
        ImGui::SetWindowFontScale(VeltoType::kBody);
        const bool restart = ImGui::Button(Text::label("settings.restart_now"));
        noteItem("restart_now");
        // A successful restart has already told this program to stop, so only a failure needs a
        // status. It shows in this same frame, as the status line is drawn after this block.
        if (restart && !restartVeltoscope()) setStatus("settings.status.restart_failed");
        ImGui::SetWindowFontScale(VeltoType::kBody);
    } else if (corpus.ok) {
        // A good outcome that was not staged needs no restart, so no button is offered.
        ImGui::TextUnformatted(Text::tr("settings.installed"));
        noteShown("download", Text::tr("settings.installed"));
    } else if (!corpus.detail.empty()) {
        const std::string failed = Text::fill("settings.download_failed", {{"detail", corpus.detail}});
        ImGui::TextWrapped("%s", failed.c_str());
        noteShown("download", failed);
    }
}

// Names the word-splitting engine in use, then makes at most one offer, and below it the progress
// and status lines of the two jobs.
void drawSplittingAndAccent() {
    ImGui::Spacing();
    const TokenizerEngineView tokenizer = getTokenizerEngineView();
    const AccentDataView accent = getAccentDataView();
    ImGui::TextUnformatted(
        Text::fill("settings.engine", {{"engine", Text::term("settings.engine.", tokenizer.engine)}}).c_str());
    // The pitch-accent offer comes first: its download also restores the finer word splitting.
    // Their sizes are those of the files the jobs read, looked at when the section opens.
    static const std::uint64_t s_accentBytes = DictManagement::localSourceBytes(Settings::getDictionaryUrls(Search::Schema::kUnidic));
    static const std::uint64_t s_splittingBytes = DictManagement::meCabDictionaryBytes();
    if (accent.canAdd) {
        // The offer names the whole download: 30 MB of accent data and 20 MB for splitting read as
        // 50 MB when both are to be fetched, and as 30 MB when only the accent data is. A sum of
        // zero picks the "_unsized" text.
        const std::uint64_t bytes = s_accentBytes + (tokenizer.canFetch ? s_splittingBytes : 0);
        const std::string key = std::string(tokenizer.canFetch ? "settings.accent.missing_with_splitting" : "settings.accent.missing") +
                                (bytes == 0 ? "_unsized" : "");
        ImGui::TextWrapped("%s", Text::fill(key, {{"size", VeltoUI::sizeText(bytes)}}).c_str());
        ImGui::SetWindowFontScale(VeltoType::kBody);
        if (ImGui::Button(Text::label("settings.accent.add"))) startAccentDataRefetch();
        ImGui::SetWindowFontScale(VeltoType::kBody);
    } else if (tokenizer.canFetch) {
        // The string made by Text::fill lives until the TextWrapped call ends, so its c_str()
        // stays valid for the drawing.
        ImGui::TextWrapped("%s", s_splittingBytes == 0
                                     ? Text::tr("settings.splitting.available_unsized")
                                     : Text::fill("settings.splitting.available", {{"size", VeltoUI::sizeText(s_splittingBytes)}}).c_str());
        ImGui::SetWindowFontScale(VeltoType::kBody);
        if (ImGui::Button(Text::label("settings.splitting.download"))) startMeCabDictionaryFetch();
        ImGui::SetWindowFontScale(VeltoType::kBody);
    }
    if (tokenizer.running) ImGui::TextDisabled("%s", Text::tr("settings.splitting.downloading"));
    if (accent.running) ImGui::TextDisabled("%s", Text::tr("settings.accent.adding"));
    if (!tokenizer.statusKey.empty()) ImGui::TextWrapped("%s", Text::tr(tokenizer.statusKey));
    if (!accent.statusKey.empty()) ImGui::TextWrapped("%s", Text::tr(accent.statusKey));
}

// A text's widths for its column: on one line, and its widest word, where it may wrap.
ColumnFit::Need needOf(const std::string& text) {
    // Widths are rounded up so that a column is not a fraction of a pixel narrower than its text,
    // which would make it wrap.
    ColumnFit::Need need{std::ceil(ImGui::CalcTextSize(text.c_str()).x), 0.0f};
    std::size_t from = 0;
    while (from <= text.size()) {
        // min turns npos into the text's length, so the last word is measured too. For "Last
        // update" the words are 0 to 4 and 5 to 11; from then becomes 12 and the loop ends. An
        // empty text gives one pass of width 0.
        const std::size_t space = std::min(text.find(' ', from), text.size());
        need.least = std::max(need.least, std::ceil(ImGui::CalcTextSize(text.data() + from, text.data() + space).x));
        from = space + 1;
    }
    return need;
}

// Each width grows on its own: {80, 40} widened by {60, 60} becomes {80, 60}.
void widen(ColumnFit::Need& need, const ColumnFit::Need& by) {
    need.oneLine = std::max(need.oneLine, by.oneLine);
    need.least = std::max(need.least, by.least);
}

// A text in a cell `width` wide, wrapped between words where it is wider, noted under `name`.
void cellText(const std::string& text, float width, const std::string& name) {
    // The wrap position is an x within the window, not a width, so it is counted from the cell's
    // cursor: a cursor at 120 and a width of 90 wrap at 210.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    DrawnText::note("settings", name);
}

// The header row: each column's title wrapped in its width, on the header colour.
void headerRow(const std::vector<std::string>& titles, const std::vector<const char*>& names,
               const std::vector<float>& widths) {
    // The colour applies to the current row, so the row must be started first. It takes the place
    // of the striping that ImGuiTableFlags_RowBg would give this row.
    ImGui::TableNextRow();
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableHeaderBg));
    // names and widths are indexed by the titles' count, so both must be at least as long as
    // titles.
    for (std::size_t column = 0; column < titles.size(); ++column) {
        ImGui::TableSetColumnIndex(static_cast<int>(column));
        cellText(titles[column], widths[column], names[column]);
    }
}

void enabledSwitch(CachedDictionary& d, bool updateRunning) {
    // The checkbox has the same label in every row; the dictionary's name on the ID stack keeps
    // the rows apart, or a click could not be told to its row.
    ImGui::PushID(d.name.c_str());
    // The switch is locked while an update runs. The matching EndDisabled() and PopID() must be
    // reached on every path.
    ImGui::BeginDisabled(updateRunning);
    // Checkbox changes the cached row in place, so the list needs no reload after a click. A
    // reload here would also leave d dangling.
    const bool switched = ImGui::Checkbox("##Enabled", &d.enabled);
    noteItem(("dictionaries." + d.name + ".enabled").c_str());
    if (switched) {
        // Kept in config.yml at once, so the switch survives a restart.
        Settings::setDictionaryEnabled(d.name, d.enabled);
        Settings::SettingsManager::get().save();
        setStatus(d.enabled ? "settings.status.dictionary_on" : "settings.status.dictionary_off", d.name);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

// The columns' room in a row of `columns`: the table's width less its outer border and the
// padding on each side of every cell.
float roomFor(int columns) {
    const float padding = ImGui::GetStyle().CellPadding.x;
    // With 600 available, a padding of 4 and 4 columns this gives 600 - 2 - 32 - 1 = 565. Call it
    // before BeginTable, since inside a table the available width is that of the current cell.
    return ImGui::GetContentRegionAvail().x - 2.0f - 2.0f * padding * static_cast<float>(columns) - 1.0f;
}

// Measures every text first, asks ColumnFit for widths, then draws either four columns or, when
// those do not fit, two with the details stacked under the name. The measuring is done anew each
// frame, so a resized window or another language takes effect at once.
void drawDictionaryTable(bool updateRunning) {
    SectionState& s = state();
    ImGui::Spacing();
    veltoSectionHeader(Text::tr("settings.dictionaries"), VeltoType::kBody);
    if (s.cachedDictionaries.empty()) {
        ImGui::TextUnformatted(Text::tr("settings.dictionaries.none"));
        return;
    }
    const std::vector<std::string> titles = {Text::tr("settings.dictionaries.name"), Text::tr("settings.dictionaries.enabled"),
                                             Text::tr("settings.dictionaries.sources"),
                                             Text::tr("settings.dictionaries.last_update")};
    // Both run parallel to cachedDictionaries by index, so the list must not change before the
    // rows are drawn. The strings measured here are the very ones drawn below.
    std::vector<std::string> counts, dates;
    for (const CachedDictionary& d : s.cachedDictionaries) {
        counts.push_back(Text::number(d.urlCount));
        dates.push_back(lastUpdateText(d.lastUpdate));
    }
    // Each column as wide as its widest text where the row has room, its texts wrapped between
    // words where it has not; the name, one word, never wraps and takes what is left.
    std::vector<ColumnFit::Need> needs;
    for (const std::string& title : titles) needs.push_back(needOf(title));
    const float box = ImGui::GetFrameHeight();
    // A checkbox is a square as high as a frame, so its column may not shrink below that, however
    // short the title is.
    widen(needs[1], {box, box});
    for (std::size_t i = 0; i < s.cachedDictionaries.size(); ++i) {
        const ColumnFit::Need name = needOf(s.cachedDictionaries[i].name);
        // The full width is given as the least width too, which is what keeps a name from being
        // wrapped.
        widen(needs[0], {name.oneLine, name.oneLine});
        widen(needs[2], needOf(counts[i]));
        widen(needs[3], needOf(dates[i]));
    }
    const ColumnFit::Fit four = ColumnFit::fit(needs, roomFor(4), 0);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_SizingFixedFit;
    // The widths come from the fit at each frame, so the user may not drag them; a column resized
    // by hand would no longer match the width its texts wrap at.
    const ImGuiTableColumnFlags fixed = ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize;
    // In the same order as titles, as headerRow pairs them by index.
    static const std::vector<const char*> kHeaderNames = {"dictionaries.header.name", "dictionaries.header.enabled",
                                                          "dictionaries.header.sources", "dictionaries.header.last_update"};
    if (four.whole) {
        // EndTable may only be called when BeginTable returned true, hence the plain return.
        if (!ImGui::BeginTable("DictionariesTable", 4, flags)) return;
        for (int column = 0; column < 4; ++column)
            ImGui::TableSetupColumn(titles[column].c_str(), fixed, four.widths[static_cast<std::size_t>(column)]);
        headerRow(titles, kHeaderNames, four.widths);
        for (std::size_t i = 0; i < s.cachedDictionaries.size(); ++i) {
            // Not const, because the switch writes the new state into the cached row.
            CachedDictionary& d = s.cachedDictionaries[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            cellText(d.name, four.widths[0], "dictionaries." + d.name + ".name");
            ImGui::TableNextColumn();
            enabledSwitch(d, updateRunning);
            ImGui::TableNextColumn();
            cellText(counts[i], four.widths[2], "dictionaries." + d.name + ".sources");
            ImGui::TableNextColumn();
            cellText(dates[i], four.widths[3], "dictionaries." + d.name + ".last_update");
        }
        ImGui::EndTable();
        return;
    }
    // Too narrow for four columns side by side (a small window, long titles): the sources and
    // the last update go under each name, as lines of their own.
    std::vector<std::string> sourceLines, dateLines;
    // Starts from the name column's need, so the shared column is wide enough for the names and
    // the title as well as the added lines.
    ColumnFit::Need details = needs[0];
    for (std::size_t i = 0; i < s.cachedDictionaries.size(); ++i) {
        // The header for this column is gone in the stacked form, so the line carries the title
        // itself, as in "Sources: 3". It may wrap at its spaces.
        sourceLines.push_back(titles[2] + ": " + counts[i]);
        dateLines.push_back(titles[3] + ": " + dates[i]);
        widen(details, needOf(sourceLines.back()));
        widen(details, needOf(dateLines.back()));
    }
    // There is no narrower form to fall back to, so the widths are used without asking whether all
    // fitted.
    const ColumnFit::Fit two = ColumnFit::fit({details, needs[1]}, roomFor(2), 0);
    // An ID of its own keeps ImGui's stored state for this table apart from that of the
    // four-column one.
    if (!ImGui::BeginTable("DictionariesStacked", 2, flags)) return;
    ImGui::TableSetupColumn(titles[0].c_str(), fixed, two.widths[0]);
    ImGui::TableSetupColumn(titles[1].c_str(), fixed, two.widths[1]);
    headerRow({titles[0], titles[1]}, {kHeaderNames[0], kHeaderNames[1]}, two.widths);
    for (std::size_t i = 0; i < s.cachedDictionaries.size(); ++i) {
        CachedDictionary& d = s.cachedDictionaries[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        cellText(d.name, two.widths[0], "dictionaries." + d.name + ".name");
        // Dims only the two detail lines. The colour is popped before the next column, so the
        // checkbox is drawn in the normal colours.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        cellText(sourceLines[i], two.widths[0], "dictionaries." + d.name + ".sources");
        cellText(dateLines[i], two.widths[0], "dictionaries." + d.name + ".last_update");
        ImGui::PopStyleColor();
        ImGui::TableNextColumn();
        enabledSwitch(d, updateRunning);
    }
    ImGui::EndTable();
}

} // namespace

// Loads the list on the first call and later takes over the result of a finished update. The
// section's drawing does not load the list by itself, so this has to run before it or the table
// says there are no dictionaries.
void dictionaryUpkeep() {
    SectionState& s = state();
    if (!s.initialized) {
        reloadDictionaryList();
        setStatus("settings.status.ready");
        s.initialized = true;
    }
    const DictionaryUpdateView update = getDictionaryUpdateView();
    // An unfinished update re-arms the flag; the first call that sees it finished and stopped
    // reloads the list, shows its status and sets the flag, and later calls do nothing until the
    // next update.
    if (!update.finished) {
        s.lastUpdateResultApplied = false;
    } else if (!update.running && !s.lastUpdateResultApplied) {
        reloadDictionaryList();
        setStatus(update.statusKey);
        s.lastUpdateResultApplied = true;
    }
}

// Draws the section from top to bottom: paths, buttons, the build-from-source switch, the download
// block, the status line, the data jobs and the table. The status comes after the buttons so that
// a click's message shows in the same frame.
void drawDictionarySection() {
    SectionState& s = state();
    if (s.cachedDbPath.empty()) s.cachedDbPath = Settings::getMainDatabasePath();
    if (veltoBeginLabelValueTable("##paths")) {
        veltoLabelValue(Text::tr("settings.database_path"), s.cachedDbPath);
        veltoLabelValue(Text::tr("settings.romanization"), Settings::getRomanizationMode());
        ImGui::EndTable();
    }
    ImGui::Spacing();

    // One snapshot of each job serves the whole frame, so the buttons and the texts agree. A job
    // started by a click below shows as running from the next frame on.
    const DictionaryUpdateView update = getDictionaryUpdateView();
    const PublishedCorpusView corpus = getPublishedCorpusView();
    const bool busy = update.running || corpus.running;
    ImGui::SetWindowFontScale(VeltoType::kBody);
    // The click is kept in a variable so that noteItem follows the button directly, before any
    // handling. This button stands outside the disabled part and works during a job too.
    const bool reload = ImGui::Button(Text::label("settings.reload"));
    noteItem("reload");
    if (reload) {
        SnippetProcessor::get()->clearPool();
        reloadDictionaryList();
        setStatus("settings.status.reloaded");
    }
    // Either running job locks both buttons, so a download and an update cannot be started side by
    // side from here.
    ImGui::BeginDisabled(busy);
    // The status says "Downloading…" or "Updating…" only when the job did start.
    const char* downloadLabel = Text::label("settings.download_dictionaries");
    sameLineIfItFits(downloadLabel);
    const bool download = ImGui::Button(downloadLabel);
    noteItem("download_dictionaries");
    if (download && startPublishedCorpusFetch()) setStatus("settings.status.downloading");
    if (corpusBuildFromSourceEnabled()) {
        const char* updateLabel = Text::label("settings.update_dictionaries");
        sameLineIfItFits(updateLabel);
        const bool updateNow = ImGui::Button(updateLabel);
        noteItem("update_dictionaries");
        if (updateNow && startDictionaryUpdate()) {
            setStatus("settings.status.updating");
            // dictionaryUpkeep clears this only if it sees the update unfinished. A very short
            // update could start and end between two of its calls, and its result would then be
            // passed over.
            s.lastUpdateResultApplied = false;
        }
    }
    ImGui::EndDisabled();
    ImGui::SetWindowFontScale(VeltoType::kBody);

    // A fresh copy from the settings for the checkbox to change. The update button above was
    // decided before this point, so it appears or goes at the next frame.
    bool fromSource = corpusBuildFromSourceEnabled();
    const bool fromSourceSwitched = veltoWrappedCheckbox(Text::label("settings.build_from_source"), &fromSource);
    noteItem("build_from_source");
    if (fromSourceSwitched) {
        auto& settings = Settings::SettingsManager::get();
        settings.setBool("corpus.build_from_source", fromSource);
        settings.save();
        setStatus(fromSource ? "settings.status.source_build_on" : "settings.status.source_build_off");
    }
    veltoHint(buildFromSourceHint());
    drawCorpusBlock(corpus);

    ImGui::Spacing();
    std::string status;
    // A running update's own status goes before the section's last message, which returns when the
    // update has none to show.
    if (update.running && !update.statusKey.empty()) {
        status = Text::tr(update.statusKey);
    } else if (!s.statusKey.empty()) {
        // The name is filled in for every status; it is empty for those that concern no single
        // dictionary.
        status = Text::fill(s.statusKey, {{"name", s.statusValue}});
    }
    if (!status.empty()) ImGui::TextWrapped("%s", status.c_str());
    noteShown("status", status);
    noteItem("status");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    drawDictionaryUpdateContent();
    drawSplittingAndAccent();
    // Only a dictionary update locks the switches; during a corpus download they stay usable.
    drawDictionaryTable(update.running);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

} // namespace VeltoSettings
