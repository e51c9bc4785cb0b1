// The dictionaries section. Its jobs (dictionary update, published-corpus download, finer word
// splitting, pitch-accent data) run one at a time on a joinable thread of this section.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/lookup/velto_snippet.h"
#include "velto_app/setup/dictionary_state.h"
#include "velto_app/setup/settings_parts.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/ui_text/ui_text.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/dictionary_settings.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"
#include "velto_core/text/tokenizer.h"
#include "velto_platform/common/locale.h"
#include "velto_platform/common/process.h"

namespace VeltoSettings {
namespace {

namespace Text = VeltoUI::Text;

enum class JobKind { None, DictionaryUpdate, CorpusFetch, Splitting, Accent };

struct JobView {
    JobKind kind = JobKind::None;
    bool running = false;
    bool finished = false;
    bool ok = false;
    bool staged = false;
    bool cancelRequested = false;
    int percent = -1;
    std::string phase;      // corpus phases, or the update's stage token
    std::string statusKey;  // the outcome's text key
    std::string detail;     // a failure's own words
};

struct Job {
    std::mutex mutex;
    JobView view;             // under mutex
    std::atomic<bool> cancel{false};
    std::thread thread;
};

Job& job() {
    static Job* j = new Job(); // joined by shutdownDictionaryJobs() before the process ends
    return *j;
}

JobView viewOf(JobKind kind) {
    Job& j = job();
    std::lock_guard lock(j.mutex);
    if (j.view.kind != kind) return {};
    return j.view;
}

bool anyJobRunning() {
    Job& j = job();
    std::lock_guard lock(j.mutex);
    return j.view.running;
}

void setView(const std::function<void(JobView&)>& change) {
    Job& j = job();
    std::lock_guard lock(j.mutex);
    change(j.view);
}

// Starts work on the job thread; false (and nothing started) while another job runs.
bool startJob(JobKind kind, std::function<void()> work) {
    Job& j = job();
    {
        std::lock_guard lock(j.mutex);
        if (j.view.running) return false;
        j.view = JobView{};
        j.view.kind = kind;
        j.view.running = true;
    }
    if (j.thread.joinable()) j.thread.join();
    j.cancel = false;
    j.thread = std::thread([work = std::move(work)] {
        work();
        invalidateCorpusStateCache();
        setView([](JobView& v) {
            v.running = false;
            v.finished = true;
        });
    });
    return true;
}

void runDictionaryUpdate() {
    const DictManagement::UpdateSummary summary = DictManagement::updateDatabasesDetailed([](int percent, const char* stage) {
        setView([&](JobView& v) {
            v.percent = percent;
            if (stage != nullptr) {
                v.phase = stage;
                v.statusKey = "update.progress." + std::string(stage);
            }
        });
    });
    std::vector<std::string> failed = summary.failed;
    setView([&](JobView& v) {
        v.ok = summary.ok && failed.empty();
        v.statusKey = !summary.ok ? "update.dict.failed"
                                  : (!summary.skipped.empty() || !failed.empty() ? "update.dict.skipped" : "update.dict.success");
        if (!failed.empty()) v.detail = Text::fill("update.dict.failed_list", {{"names", Text::list(failed)}});
    });
}

void runCorpusFetch() {
    auto& settings = Settings::SettingsManager::get();
    std::string manifest = settings.getString("corpus.manifest_url", "");
    if (manifest.empty()) manifest = Update::defaultCorpusManifestUrl();
    const DictManagement::CorpusFetch result = DictManagement::fetchPublishedCorpus(
        manifest, Settings::getMainDatabasePath(),
        [](const std::string& phase, int percent) {
            setView([&](JobView& v) {
                v.phase = phase;
                v.percent = percent;
            });
        },
        [] { return job().cancel.load(); }, DictManagement::CorpusInstall::Stage);
    setView([&](JobView& v) {
        v.ok = result.ok;
        v.staged = result.staged;
        v.detail = result.ok ? std::string() : result.message;
    });
}

struct CachedDictionary {
    std::string name;
    std::int64_t urlCount = 0;
    bool enabled = false;
    std::int64_t lastUpdate = 0;
};

struct SectionState {
    std::vector<CachedDictionary> cachedDictionaries;
    std::string statusKey;
    std::string statusValue;
    bool initialized = false;
    bool lastUpdateResultApplied = false;
    std::string cachedDbPath;
};

SectionState& state() {
    static SectionState s;
    return s;
}

void reloadDictionaryList() {
    std::vector<CachedDictionary> list;
    for (const std::string& name : Settings::getDictionaryNames())
        list.push_back({name, static_cast<std::int64_t>(Settings::getDictionaryUrls(name).size()),
                        Settings::isDictionaryEnabled(name), Settings::getDictionaryLastUpdate(name)});
    state().cachedDictionaries = std::move(list);
}

void setStatus(const std::string& key, const std::string& value = {}) {
    state().statusKey = key;
    state().statusValue = value;
}

bool buildFromSource() { return Settings::SettingsManager::get().getBool("corpus.build_from_source", false); }

std::string lastUpdateText(std::int64_t when) {
    if (when == 0) return Text::tr("settings.dictionaries.never");
    const std::tm tm = Velto::Platform::Locale::localTime(when);
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) == 0) return Text::tr("settings.dictionaries.unknown");
    return buf;
}

void drawCorpusBlock(const JobView& corpus) {
    if (!corpus.running && !corpus.finished) return;
    ImGui::Spacing();
    if (corpus.running) {
        if (corpus.percent >= 0) ImGui::ProgressBar(static_cast<float>(corpus.percent) / 100.0f, ImVec2(-1, 0));
        const std::string key = Text::keyFor("update.corpus.", corpus.phase);
        ImGui::TextUnformatted(!corpus.phase.empty() && Text::has(key) ? Text::tr(key) : Text::tr("setup.stage.default"));
        ImGui::SetWindowFontScale(0.5f);
        if (job().cancel.load()) {
            ImGui::TextDisabled("%s", Text::tr("settings.cancelling"));
        } else if (ImGui::Button(Text::label("settings.cancel_download"))) {
            job().cancel = true;
        }
        ImGui::SetWindowFontScale(1.0f);
    } else if (corpus.ok && corpus.staged) {
        ImGui::TextWrapped("%s", Text::tr("settings.downloaded"));
        ImGui::SetWindowFontScale(0.5f);
        if (ImGui::Button(Text::label("settings.restart_now"))) {
            if (!Velto::Platform::Process::relaunchSelf({"--restarted"})) setStatus("settings.status.restart_failed");
        }
        ImGui::SetWindowFontScale(1.0f);
    } else if (corpus.ok) {
        ImGui::TextUnformatted(Text::tr("settings.installed"));
    } else if (!corpus.detail.empty()) {
        ImGui::TextWrapped("%s", Text::fill("settings.download_failed", {{"detail", corpus.detail}}).c_str());
    }
}

void drawUpdateBlock(const JobView& update) {
    ImGui::TextUnformatted(Text::tr(update.running ? "update.dict.heading_running" : "update.dict.heading"));
    if (update.running && update.percent >= 0)
        ImGui::ProgressBar(static_cast<float>(update.percent) / 100.0f, ImVec2(-1, 0));
    if (update.finished) {
        ImGui::TextWrapped("%s", Text::tr(update.ok ? "update.dict.result_complete"
                                                    : (update.statusKey == "update.dict.failed" ? "update.dict.result_failed"
                                                                                               : "update.dict.result_skipped")));
        if (!update.detail.empty()) ImGui::TextWrapped("%s", update.detail.c_str());
    }
}

void drawSplittingAndAccent() {
    ImGui::Spacing();
    const std::string engine = Tokenizer::mecabDictionaryDir().empty() ? "maxmatch" : "mecab";
    ImGui::TextUnformatted(Text::fill("settings.engine", {{"engine", Text::term("settings.engine.", engine)}}).c_str());
    const JobView splitting = viewOf(JobKind::Splitting);
    const JobView accent = viewOf(JobKind::Accent);
    const bool canFetch = !splitting.running && DictManagement::meCabDictionaryFetchable();
    const bool canAdd = !accent.running && !anyJobRunning() && DictManagement::accentDataMissing();
    if (canAdd) {
        ImGui::TextWrapped("%s", Text::tr(canFetch ? "settings.accent.missing_with_splitting" : "settings.accent.missing"));
        ImGui::SetWindowFontScale(0.5f);
        if (ImGui::Button(Text::label("settings.accent.add")))
            startJob(JobKind::Accent, [] { setView([ok = DictManagement::updateUniDic(true)](JobView& v) { v.ok = ok; }); });
        ImGui::SetWindowFontScale(1.0f);
    } else if (canFetch && !anyJobRunning()) {
        ImGui::TextWrapped("%s", Text::tr("settings.splitting.available"));
        ImGui::SetWindowFontScale(0.5f);
        if (ImGui::Button(Text::label("settings.splitting.download")))
            startJob(JobKind::Splitting, [] { setView([ok = DictManagement::fetchMeCabDictionary()](JobView& v) { v.ok = ok; }); });
        ImGui::SetWindowFontScale(1.0f);
    }
    if (splitting.running) ImGui::TextDisabled("%s", Text::tr("settings.splitting.downloading"));
    if (accent.running) ImGui::TextDisabled("%s", Text::tr("settings.accent.adding"));
}

void drawDictionaryTable(bool updateRunning) {
    SectionState& s = state();
    ImGui::Spacing();
    ImGui::TextUnformatted(Text::tr("settings.dictionaries"));
    if (s.cachedDictionaries.empty()) {
        ImGui::TextUnformatted(Text::tr("settings.dictionaries.none"));
        return;
    }
    if (!ImGui::BeginTable("DictionariesTable", 4,
                           ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter))
        return;
    ImGui::TableSetupColumn(Text::tr("settings.dictionaries.name"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(Text::tr("settings.dictionaries.enabled"), ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn(Text::tr("settings.dictionaries.sources"), ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn(Text::tr("settings.dictionaries.last_update"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (CachedDictionary& d : s.cachedDictionaries) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(d.name.c_str());
        ImGui::TableNextColumn();
        ImGui::PushID(d.name.c_str());
        ImGui::BeginDisabled(updateRunning);
        if (ImGui::Checkbox("##Enabled", &d.enabled)) {
            // Kept in config.yml at once, so the switch survives a restart.
            Settings::setDictionaryEnabled(d.name, d.enabled);
            Settings::SettingsManager::get().save();
            setStatus(d.enabled ? "settings.status.dictionary_on" : "settings.status.dictionary_off", d.name);
        }
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(Text::number(d.urlCount).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(lastUpdateText(d.lastUpdate).c_str());
    }
    ImGui::EndTable();
}

} // namespace

void dictionaryUpkeep() {
    SectionState& s = state();
    if (!s.initialized) {
        reloadDictionaryList();
        setStatus("settings.status.ready");
        s.initialized = true;
    }
    const JobView update = viewOf(JobKind::DictionaryUpdate);
    if (!update.finished) {
        if (update.running) s.lastUpdateResultApplied = false;
    } else if (!s.lastUpdateResultApplied) {
        reloadDictionaryList();
        setStatus(update.statusKey);
        s.lastUpdateResultApplied = true;
    }
}

void drawDictionarySection() {
    SectionState& s = state();
    if (s.cachedDbPath.empty()) s.cachedDbPath = Settings::getMainDatabasePath();
    if (ImGui::BeginTable("##paths", 2, ImGuiTableFlags_SizingFixedFit)) {
        veltoLabelValue(Text::tr("settings.database_path"), s.cachedDbPath);
        veltoLabelValue(Text::tr("settings.romanization"), Settings::getRomanizationMode());
        ImGui::EndTable();
    }
    ImGui::Spacing();

    const JobView update = viewOf(JobKind::DictionaryUpdate);
    const JobView corpus = viewOf(JobKind::CorpusFetch);
    const bool busy = anyJobRunning();
    ImGui::SetWindowFontScale(0.5f);
    if (ImGui::Button(Text::label("settings.reload"))) {
        SnippetProcessor::get()->clearPool();
        reloadDictionaryList();
        setStatus("settings.status.reloaded");
    }
    ImGui::BeginDisabled(busy);
    ImGui::SameLine();
    // The status says "Downloading…" or "Updating…" only when the job did start.
    if (ImGui::Button(Text::label("settings.download_dictionaries")) && startJob(JobKind::CorpusFetch, runCorpusFetch))
        setStatus("settings.status.downloading");
    if (buildFromSource()) {
        ImGui::SameLine();
        if (ImGui::Button(Text::label("settings.update_dictionaries")) &&
            startJob(JobKind::DictionaryUpdate, runDictionaryUpdate)) {
            setStatus("settings.status.updating");
            s.lastUpdateResultApplied = false;
        }
    }
    ImGui::EndDisabled();
    ImGui::SetWindowFontScale(1.0f);

    bool fromSource = buildFromSource();
    if (ImGui::Checkbox(Text::label("settings.build_from_source"), &fromSource)) {
        auto& settings = Settings::SettingsManager::get();
        settings.setBool("corpus.build_from_source", fromSource);
        settings.save();
        setStatus(fromSource ? "settings.status.source_build_on" : "settings.status.source_build_off");
    }
    veltoHint(Text::tr("settings.build_from_source.hint"));
    drawCorpusBlock(corpus);

    ImGui::Spacing();
    if (update.running && !update.statusKey.empty()) {
        ImGui::TextWrapped("%s", Text::tr(update.statusKey));
    } else if (!s.statusKey.empty()) {
        ImGui::TextWrapped("%s", Text::fill(s.statusKey, {{"name", s.statusValue}}).c_str());
    }
    noteItem("status");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    drawUpdateBlock(update);
    drawSplittingAndAccent();
    drawDictionaryTable(update.running);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

void shutdownDictionaryJobs() {
    Job& j = job();
    j.cancel = true;
    if (j.thread.joinable()) j.thread.join();
}

} // namespace VeltoSettings
