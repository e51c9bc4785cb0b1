// The MeCab dictionary: its compiled files are fetched from the setting
// "mecab.dictionary_url" (a folder address) into "mecab/ipadic" under the data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "brisktrace/brisktrace.h"
#include "velto_core/maintenance/dict_management.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/settings/paths.h"
#include "velto_core/settings/settings_manager.h"

namespace DictManagement {

namespace fs = std::filesystem;

namespace {

// Shared by the size estimate and the download, so both cover the same files.
const char* const kFiles[] = {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"};

fs::path installDir() { return fs::path(Settings::getDataDir()) / "mecab" / "ipadic"; }

// File names are appended directly to the result, so a missing final slash is added here.
std::string sourceBase() {
    std::string base = Settings::SettingsManager::get().getString("mecab.dictionary_url", "file:///var/lib/mecab/dic/ipadic-utf8/");
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

} // namespace

// sys.dic alone stands for the whole set. That holds because fetchMeCabDictionary renames a
// complete folder into place and does not fill this one file by file.
std::string meCabDictionaryDir() {
    std::error_code ec;
    fs::path dir = installDir();
    return fs::exists(dir / "sys.dic", ec) ? dir.string() : std::string();
}

bool meCabDictionaryFetchable() {
    VELTO_TIMED_SCOPE();
    return meCabDictionaryDir().empty() && !isUniDicEmpty();
}

bool fetchMeCabDictionary() { return fetchMeCabDictionary({}); }

std::uint64_t meCabDictionaryBytes() {
    std::vector<std::string> urls;
    for (const char* name : kFiles) urls.push_back(sourceBase() + name);
    return localSourceBytes(urls);
}

// Web addresses and files whose size cannot be read add nothing, so 0 can also mean that the size
// is unknown.
std::uint64_t localSourceBytes(const std::vector<std::string>& urls) {
    std::uint64_t total = 0;
    for (std::string url : urls) {
        if (url.rfind("file://", 0) != 0) continue;
        url = url.substr(7, url.find('#') == std::string::npos ? std::string::npos : url.find('#') - 7);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(url, ec);
        if (!ec) total += size;
    }
    return total;
}

// Gathers all files in a sibling folder first; one failed or cancelled download discards the whole
// set and leaves the installed one untouched.
bool fetchMeCabDictionary(const std::function<bool()>& cancelled) {
    VELTO_TIMED_SCOPE();
    const fs::path dir = installDir();
    const fs::path incoming = dir.string() + ".download";
    std::error_code ec;
    // This also creates the parent folder that the final rename needs.
    fs::create_directories(incoming, ec);
    for (const char* name : kFiles) {
        std::string err = Update::downloadFileWithAbort(sourceBase() + name, (incoming / name).string(), "", {}, cancelled);
        if (!err.empty()) {
            BT_ERROR("MeCab dictionary: {}\n", err);
            fs::remove_all(incoming, ec);
            return false;
        }
    }
    // A rename cannot replace a folder that has files in it, so the old one goes first. The rename
    // then overwrites ec, and only its result is tested.
    fs::remove_all(dir, ec);
    fs::rename(incoming, dir, ec);
    if (ec) {
        BT_ERROR("MeCab dictionary: cannot install into {}: {}\n", dir.string(), ec.message());
        return false;
    }
    BT_INFO("MeCab dictionary: installed in {}\n", dir.string());
    return true;
}

} // namespace DictManagement
