/*
 * Keeps one result for the whole process: the first call starts a background read of the manifest,
 * later calls poll it, and once it has ended they get the stored copy.
 */
#include "velto_app/setup/corpus_sizes.h"

#include <chrono>
#include <future>
#include <mutex>
#include <string>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/settings_manager.h"

namespace CorpusOffer {

std::optional<DictManagement::CorpusSizes> published() {
    static std::mutex s_mutex;
    static std::future<DictManagement::CorpusSizes> s_reading;
    static std::optional<DictManagement::CorpusSizes> s_sizes;
    std::lock_guard lock(s_mutex);
    if (s_sizes) return s_sizes;
    if (!s_reading.valid()) {
        const std::string manifest =
            Settings::SettingsManager::get().getString("corpus.manifest_url", Update::defaultCorpusManifestUrl());
        s_reading = std::async(std::launch::async, [manifest] { return DictManagement::readCorpusSizes(manifest); });
    }
    if (s_reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    // get() leaves the future invalid, but s_sizes is set by then, so the first check returns
    // before a second read could start. A result with ok false is kept too and is not asked for
    // again.
    s_sizes = s_reading.get();
    if (s_sizes->ok) {
        BT_INFO("Corpus: the published corpus is {} bytes, {} bytes installed\n", s_sizes->downloadBytes,
                s_sizes->installedBytes);
    } else {
        BT_INFO("Corpus: the published corpus's size is unknown: {}\n", s_sizes->message);
    }
    return s_sizes;
}

} // namespace CorpusOffer
