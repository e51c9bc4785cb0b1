/*
 * Counts characters, pairs and triples of a set of texts, stores the counts in a binary file and
 * turns them into a smoothed log probability. build() counts in hash maps and then freezes them
 * into vectors sorted by packed key, which find() searches by halving. save() and load() pass the
 * same three tables through the file in a fixed order: singles, pairs, triples. logProb() mixes
 * the three estimates with a small uniform share, so an unseen character still gets a finite
 * result.
 */
#include "velto_core/text/char_ngram.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

namespace TextModel {

namespace {

// load() compares all eight bytes, the two zeros included, so a change here makes it refuse files
// saved before.
constexpr char kMagic[8] = {'V', 'C', 'N', 'G', '1', '\n', 0, 0};
constexpr std::uint64_t kMaxEntries = 1ull << 28; // a count beyond this is a damaged file
// Interpolation weights of the triple, pair, single and uniform estimates.
constexpr float kWeights[4] = {0.55f, 0.3f, 0.13f, 0.02f};
// Sets the floor of the estimate: 0.02 / 8000 = 0.0000025, a natural log of about -12.9.
constexpr float kVocabulary = 8000.0f;

// Each character takes 21 bits, enough for any Unicode code point, so a pair fills 42 bits and a
// triple 63. A larger value would spill into its neighbour's bits.
std::uint64_t key2(char32_t a, char32_t b) { return (static_cast<std::uint64_t>(a) << 21) | b; }
std::uint64_t key3(char32_t a, char32_t b, char32_t c) {
    return (static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) | c;
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(const std::unordered_map<std::uint64_t, std::uint32_t>& map,
                                                            std::uint32_t minCount) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
    out.reserve(map.size());
    for (const auto& [k, n] : map) {
        if (n >= minCount) out.emplace_back(k, n);
    }
    // Keys from a map are unique, so sorting the pairs is sorting by key, as find() needs.
    std::sort(out.begin(), out.end());
    return out;
}

// Flushes a file's (or a folder's) data to disk.
bool syncToDisk(const std::string& path) {
    // The parent path of a bare file name is empty, which here means the current folder.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeTable(std::ofstream& out, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& table) {
    const std::uint64_t n = table.size();
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    // Key and count are written separately, 12 bytes an entry, which keeps the pair's padding out
    // of the file. The byte order is the machine's own.
    for (const auto& [k, c] : table) {
        out.write(reinterpret_cast<const char*>(&k), sizeof k);
        out.write(reinterpret_cast<const char*>(&c), sizeof c);
    }
    return static_cast<bool>(out);
}

bool readTable(std::ifstream& in, std::vector<std::pair<std::uint64_t, std::uint32_t>>& table) {
    std::uint64_t n = 0;
    // The count is checked before resize(), so a damaged one cannot ask for an absurd amount of
    // memory.
    if (!in.read(reinterpret_cast<char*>(&n), sizeof n) || n > kMaxEntries) return false;
    table.resize(static_cast<std::size_t>(n));
    for (auto& [k, c] : table) {
        if (!in.read(reinterpret_cast<char*>(&k), sizeof k) || !in.read(reinterpret_cast<char*>(&c), sizeof c)) return false;
    }
    // An unsorted table counts as damaged, since the binary search in find() would miss keys in
    // it.
    return std::is_sorted(table.begin(), table.end());
}

} // namespace

CharNgram CharNgram::build(const std::vector<std::u32string>& texts, std::uint32_t minTripleCount) {
    std::unordered_map<std::uint64_t, std::uint32_t> uni, bi, tri;
    CharNgram model;
    for (const std::u32string& text : texts) {
        char32_t a = kStart, b = kStart;
        for (char32_t c : text) {
            // A skipped character leaves the context as it is, so its neighbours count as
            // adjacent. kStart inside a text would pass for a text's beginning.
            if (c >= 0x200000 || c == kStart) continue;
            ++uni[c];
            ++bi[key2(b, c)];
            ++tri[key3(a, b, c)];
            ++model.m_total;
            a = b;
            b = c;
        }
    }
    // The start symbol counts once per text as a context of single characters.
    uni[kStart] += static_cast<std::uint32_t>(texts.size());
    // The pair of two start symbols is the context of a text's first character, so logProb() needs
    // its count as a divisor for that triple.
    bi[key2(kStart, kStart)] += static_cast<std::uint32_t>(texts.size());
    model.m_unigrams = sorted(uni, 1);
    model.m_bigrams = sorted(bi, 1);
    // Only triples are thinned out; singles and pairs stay whole because they also serve as
    // divisors. A minTripleCount of 0 acts as 1.
    model.m_trigrams = sorted(tri, std::max<std::uint32_t>(1, minTripleCount));
    return model;
}

bool CharNgram::save(const std::string& path) const {
    const std::string temporary = path + ".part";
    std::error_code ec;
    // errno keeps the failed write's reason for the caller (a full disk is told apart).
    const auto fail = [&] {
        // Taken before remove(), which may change errno; EIO fills in when the failure left none.
        const int error = errno ? errno : EIO;
        std::filesystem::remove(temporary, ec);
        errno = error;
        return false;
    };
    errno = 0;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return fail();
        out.write(kMagic, sizeof kMagic);
        out.write(reinterpret_cast<const char*>(&m_total), sizeof m_total);
        if (!writeTable(out, m_unigrams) || !writeTable(out, m_bigrams) || !writeTable(out, m_trigrams)) return fail();
        // Buffered bytes may fail only when they are pushed out, so the stream is tested again
        // after the flush.
        out.flush();
        if (!out) return fail();
    }
    // On disk before the rename makes it count: a crash after it never leaves an empty model.
    if (!syncToDisk(temporary)) return fail();
    std::filesystem::rename(temporary, path, ec);
    if (ec) return fail();
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place, so the result does not change the answer.
    syncToDisk(std::filesystem::path(path).parent_path().string());
    return true;
}

bool CharNgram::load(const std::string& path) {
    *this = CharNgram{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char magic[sizeof kMagic];
    // Filled apart from *this, so a file that breaks off halfway leaves the object empty, not half
    // loaded.
    CharNgram model;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return false;
    if (!in.read(reinterpret_cast<char*>(&model.m_total), sizeof model.m_total)) return false;
    if (!readTable(in, model.m_unigrams) || !readTable(in, model.m_bigrams) || !readTable(in, model.m_trigrams)) {
        return false;
    }
    *this = std::move(model);
    return true;
}

std::uint32_t CharNgram::find(const std::vector<Entry>& table, std::uint64_t key) {
    const auto it = std::lower_bound(table.begin(), table.end(), Entry{key, 0},
                                     [](const Entry& x, const Entry& y) { return x.first < y.first; });
    return it != table.end() && it->first == key ? it->second : 0;
}

// With the single text あい built at minTripleCount 1, あ after two kStart gets 0.0000025 + 0.13 *
// 1/2 + 0.3 * 1/1 + 0.55 * 1/1, about 0.915. An unseen context adds nothing and its weight is not
// shared out, which also avoids dividing by zero.
float CharNgram::logProb(char32_t a, char32_t b, char32_t c) const {
    float p = kWeights[3] / kVocabulary;
    if (m_total == 0) return std::log(p);
    const std::uint32_t single = find(m_unigrams, c);
    p += kWeights[2] * static_cast<float>(single) / static_cast<float>(m_total);
    const std::uint32_t context1 = find(m_unigrams, b);
    if (context1 > 0) {
        p += kWeights[1] * static_cast<float>(find(m_bigrams, key2(b, c))) / static_cast<float>(context1);
        const std::uint32_t context2 = find(m_bigrams, key2(a, b));
        if (context2 > 0) {
            p += kWeights[0] * std::min(1.0f, static_cast<float>(find(m_trigrams, key3(a, b, c))) /
                                                  static_cast<float>(context2));
        }
    }
    return std::log(p);
}

} // namespace TextModel
