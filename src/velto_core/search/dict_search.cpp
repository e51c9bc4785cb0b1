#include "velto_core/search/dict_search.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

#include "brisktrace/brisktrace.h"
#include "velto_core/learner_notices.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/search/corpus_connection.h"
#include "velto_core/search/corpus_schema.h"
#include "velto_core/search/corpus_tables.h"
#include "velto_core/settings/paths.h"

namespace Search {

namespace {

std::mutex g_sharedMtx;
std::shared_ptr<DictSearch> g_shared;

// A word dictionary imported by an older version keeps no senses and no note on its first
// sense, and the database alone cannot give them back (the source's tags are gone): the learner
// hears once per database and run that importing it again brings them (the update imports it
// again even from an unchanged source).
void noticeOlderImport(const std::string& path) {
    static std::mutex mtx;
    static std::set<std::string> told;
    {
        std::lock_guard lock(mtx);
        if (!told.insert(path).second) return;
    }
    BT_WARN("DictSearch: the word dictionary in {} was imported by an older version (no senses kept)\n", path);
    LearnerNotices::post({"words_imported_by_older_version", path,
                          "The word dictionary in " + path +
                              " was imported by an older version: until it is imported again, cards head some"
                              " words written in kana by a kanji spelling and do not choose a particle's sense"
                              " from its place. Update or download the dictionaries in the settings to have it imported again."});
}

} // namespace

DictSearch::DictSearch() : DictSearch(Settings::getMainDatabasePath()) {}

DictSearch::DictSearch(const std::string& databasePath) : m_path(databasePath) { open(); }

DictSearch::~DictSearch() = default;

void DictSearch::open() {
    VELTO_TIMED_SCOPE();
    std::error_code ec;
    if (m_path.empty() || !std::filesystem::is_regular_file(m_path, ec)) {
        BT_DEBUG("DictSearch: no database at {}\n", m_path);
        return;
    }
    try {
        m_db = std::make_unique<CorpusConnection>(m_path);
        // A dictionary is read only when its tables are whole: one that lacks some (a foreign
        // or broken file) is no dictionary here, rather than an error at its first lookup.
        auto holds = [&](const char* dictionary, const char* entries) {
            if (!m_db->hasRows(entries)) return false;
            const std::string problem = Schema::tablesProblem(m_db->database(), dictionary);
            if (!problem.empty()) BT_WARN("DictSearch: {} is left unread in {}: {}\n", dictionary, m_path, problem);
            return problem.empty();
        };
        if (holds(Schema::kJmdict, "JmEntry")) JMDICT = std::make_unique<JmdictTable>(*m_db);
        if (JMDICT && !JMDICT->senses_stored()) noticeOlderImport(m_path);
        if (holds(Schema::kKanjidic, "Kanji")) KANJIDICT = std::make_unique<KanjidicTable>(*m_db);
        if (holds(Schema::kKanjiVg, "KanjiStroke")) KANJI_SVG = std::make_unique<KanjiSvgTable>(*m_db);
        if (holds(Schema::kTatoeba, "TatoebaJPNExamples")) TATOEBA = std::make_unique<TatoebaTable>(*m_db);
        if (holds(Schema::kSynonyms, "Synonym")) SYNONYMS = std::make_unique<SynonymsTable>(*m_db);
        if (holds(Schema::kUnidic, "UniDic")) UNIDICT = std::make_unique<UnidicTable>(*m_db);
    } catch (const std::exception& e) {
        // A damaged or foreign file: behave as if there were no dictionaries.
        BT_WARN("DictSearch: cannot read {}: {}\n", m_path, e.what());
        JMDICT.reset();
        KANJIDICT.reset();
        KANJI_SVG.reset();
        TATOEBA.reset();
        SYNONYMS.reset();
        UNIDICT.reset();
        m_db.reset();
    }
    BT_DEBUG("DictSearch: opened {} (words {}, kanji {}, strokes {}, examples {}, synonyms {}, morphemes {})\n",
             m_path, JMDICT != nullptr, KANJIDICT != nullptr, KANJI_SVG != nullptr, TATOEBA != nullptr,
             SYNONYMS != nullptr, UNIDICT != nullptr);
}

std::shared_ptr<DictSearch> DictSearch::sharedInstance() {
    std::lock_guard lock(g_sharedMtx);
    if (!g_shared) g_shared = std::make_shared<DictSearch>();
    return g_shared;
}

void DictSearch::resetSharedInstance() {
    std::lock_guard lock(g_sharedMtx);
    g_shared.reset();
}

void DictSearch::preload() {
    VELTO_TIMED_SCOPE();
    if (!JMDICT) throw std::runtime_error("no word dictionary in " + m_path);
    // One lookup of each kind prepares its statement and warms the pages of its index.
    JMDICT->id_by_kanji("日本");
    JMDICT->id_by_reading("にほん");
    if (auto ids = JMDICT->id_by_reading("する"); !ids.empty()) {
        JMDICT->gloss_by_id(ids.front());
        JMDICT->kanji_by_id(ids.front());
        JMDICT->reading_by_id(ids.front());
        JMDICT->pos_by_id(ids.front());
        JMDICT->relevantInfo_by_id(ids.front());
        JMDICT->priority_score_by_id(ids.front(), "する");
    }
    if (UNIDICT) UNIDICT->common_prefix_morphemes("日本");
    if (KANJIDICT) KANJIDICT->id_by_code_point(0x65E5);
}

} // namespace Search
