#include "velto_core/text/word_index.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <zlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brisktrace/brisktrace.h"
#include "velto_core/grammar/deinflector.h"
#include "velto_core/grammar/word_class.h"
#include "velto_core/metrics/metrics.h"
#include "velto_core/notes/known_words.h"
#include "velto_core/search/dict_search.h"
#include "velto_core/text/entry_kind.h"
#include "velto_core/text/sampled_search.h"
#include "velto_core/text/unicode_convert.h"

namespace Segmenter {
namespace {

namespace fs = std::filesystem;

// The stored file: a header, the key, then fixed-size records and the text they point into.
// Every section starts on 8 bytes; all numbers are in the machine's own byte order (the
// order mark rejects a file from another kind of machine).
constexpr char kMagic[8] = {'V', 'W', 'O', 'R', 'D', 'I', 'X', '1'};
// Raise with any change to what the index holds (classes, marks, stems): a file written by
// an older program is then rebuilt instead of served. Version 2 added the checksum, 3 the
// entries' kinds in the marks.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kByteOrder = 0x01020304;

struct FileHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint32_t keyBytes;
    std::uint32_t formCount;
    std::uint32_t markCount;
    std::uint32_t stemCount;
    std::uint32_t maxFormChars;
    std::uint32_t maxStemChars;
    std::uint64_t formTextBytes;
    std::uint64_t stemTextBytes;
    std::uint64_t totalBytes;
    // CRC-32 of the whole file with this field zero: a flipped byte anywhere changes word
    // splits silently, so a file that fails it is rebuilt rather than served.
    std::uint64_t checksum;
};

struct FormRecord {
    std::uint32_t textOffset;
    std::uint32_t textBytes;
    std::uint32_t id;
};

struct IdRecord {
    std::uint32_t id;
    std::uint32_t formIndex;
};

struct MarkRecord {
    std::uint32_t id;
    std::uint32_t wordClass;
    std::uint32_t flags;
};

struct StemRecord {
    std::uint32_t textOffset;
    std::uint32_t textBytes;
};

// The samples read a record's first fields alone: a text's offset and length, or an id.
static_assert(offsetof(FormRecord, textOffset) == 0 && offsetof(FormRecord, textBytes) == 4);
static_assert(offsetof(StemRecord, textOffset) == 0 && offsetof(StemRecord, textBytes) == 4);
static_assert(offsetof(IdRecord, id) == 0 && offsetof(MarkRecord, id) == 0);

enum MarkFlag : std::uint32_t {
    kCommon = 1u << 0,
    kParticle = 1u << 1,
    kPhrase = 1u << 2,
    kSuruNoun = 1u << 3,
    kHasKanji = 1u << 4,
    kUsuallyKana = 1u << 5,
};
constexpr std::uint32_t kKindShift = 8;   // the entry's kinds fill the bits above the flags

constexpr std::uint64_t aligned(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

// Where each section starts, from the counts alone.
struct Offsets {
    std::uint64_t key, forms, byId, marks, stems, formText, stemText, total;
};

Offsets offsetsOf(std::uint64_t keyBytes, std::uint64_t forms, std::uint64_t marks, std::uint64_t stems,
                  std::uint64_t formText, std::uint64_t stemText) {
    Offsets o{};
    o.key = aligned(sizeof(FileHeader));
    o.forms = aligned(o.key + keyBytes);
    o.byId = aligned(o.forms + forms * sizeof(FormRecord));
    o.marks = aligned(o.byId + forms * sizeof(IdRecord));
    o.stems = aligned(o.marks + marks * sizeof(MarkRecord));
    o.formText = aligned(o.stems + stems * sizeof(StemRecord));
    o.stemText = aligned(o.formText + formText);
    o.total = aligned(o.stemText + stemText);
    return o;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The last code point off a UTF-8 text.
std::string_view dropLast(std::string_view s) {
    if (s.empty()) return s;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(0, i);
}

std::uint32_t flagsOf(const EntryMarks& m) {
    // Each mark as a whole number, so the flags and the zeros have one type.
    const auto flag = [](bool set, MarkFlag f) { return set ? static_cast<std::uint32_t>(f) : 0u; };
    return flag(m.common, kCommon) | flag(m.particle, kParticle) | flag(m.phrase, kPhrase) | flag(m.suruNoun, kSuruNoun) |
           flag(m.hasKanji, kHasKanji) | flag(m.usuallyKana, kUsuallyKana) | (m.kinds << kKindShift);
}

EntryMarks marksOfRecord(const MarkRecord& r) {
    EntryMarks m;
    m.wordClass = r.wordClass;
    m.common = r.flags & kCommon;
    m.particle = r.flags & kParticle;
    m.phrase = r.flags & kPhrase;
    m.suruNoun = r.flags & kSuruNoun;
    m.hasKanji = r.flags & kHasKanji;
    m.usuallyKana = r.flags & kUsuallyKana;
    m.kinds = r.flags >> kKindShift;
    return m;
}

} // namespace

namespace {

// Whether `bytes` at `offset` lie within a section of `size` bytes.
bool insideSection(std::uint32_t offset, std::uint32_t bytes, std::uint64_t size) {
    return offset <= size && bytes <= size - offset;
}

// Gathers every SampledSearch::kStride-th key of the sorted sections from the index's bytes as
// they pass once, in order: for a stored file, as the checksum reads it, so that a mapped
// file's pages are not brought in for them and nothing is read twice. A record starts with its
// text's offset and length, or with its id; the texts come after every record section, so the
// records a text sample needs have passed before its bytes do.
class KeySampler {
public:
    std::vector<std::uint32_t> formEnds, stemEnds, ids, markIds;
    std::string formText, stemText;

    KeySampler(const Offsets& o, std::uint32_t formCount, std::uint32_t markCount, std::uint32_t stemCount,
               std::uint64_t formTextBytes, std::uint64_t stemTextBytes)
        : m_o(o), m_formTextBytes(formTextBytes), m_stemTextBytes(stemTextBytes) {
        using SampledSearch::kStride;
        using SampledSearch::samplesOf;
        m_formHeads.resize(2 * samplesOf(formCount));
        ids.resize(samplesOf(formCount));
        markIds.resize(samplesOf(markCount));
        m_stemHeads.resize(2 * samplesOf(stemCount));
        for (std::size_t s = 0; s < samplesOf(formCount); ++s)
            want(o.forms + s * kStride * sizeof(FormRecord), 8, &m_formHeads[2 * s]);
        for (std::size_t s = 0; s < samplesOf(formCount); ++s)
            want(o.byId + s * kStride * sizeof(IdRecord), 4, &ids[s]);
        for (std::size_t s = 0; s < samplesOf(markCount); ++s)
            want(o.marks + s * kStride * sizeof(MarkRecord), 4, &markIds[s]);
        for (std::size_t s = 0; s < samplesOf(stemCount); ++s)
            want(o.stems + s * kStride * sizeof(StemRecord), 8, &m_stemHeads[2 * s]);
    }

    // The bytes [at, at + n) of the index; called with rising, adjoining pieces.
    void take(std::uint64_t at, const char* data, std::size_t n) {
        copy(at, data, n);
        if (!m_textsPlanned && at + n > m_o.formText) {
            planTexts();
            copy(at, data, n);
        }
    }

    bool complete() const {
        if (m_failed || !m_textsPlanned) return false;
        return std::all_of(m_wants.begin(), m_wants.end(), [](const Want& w) { return w.got == w.bytes; });
    }

private:
    struct Want {
        std::uint64_t at;
        std::uint32_t bytes;
        std::uint32_t got;
        char* to;
    };

    void want(std::uint64_t at, std::uint32_t bytes, void* to) {
        m_wants.push_back({at, bytes, 0, static_cast<char*>(to)});
    }

    void copy(std::uint64_t at, const char* data, std::size_t n) {
        while (m_next < m_wants.size() && m_wants[m_next].got == m_wants[m_next].bytes) ++m_next;
        for (std::size_t i = m_next; i < m_wants.size() && m_wants[i].at < at + n; ++i) {
            Want& w = m_wants[i];
            const std::uint64_t from = std::max(w.at + w.got, at), to = std::min(w.at + w.bytes, at + n);
            if (from >= to || from != w.at + w.got) continue;
            std::memcpy(w.to + w.got, data + (from - at), static_cast<std::size_t>(to - from));
            w.got += static_cast<std::uint32_t>(to - from);
        }
    }

    // The text samples, once every record sample is in.
    void planTexts() {
        m_textsPlanned = true;
        if (!std::all_of(m_wants.begin(), m_wants.end(), [](const Want& w) { return w.got == w.bytes; })) {
            m_failed = true;
            return;
        }
        m_wants.clear();
        m_next = 0;
        const auto plan = [&](const std::vector<std::uint32_t>& heads, std::uint64_t textAt, std::uint64_t textBytes,
                              std::vector<std::uint32_t>& ends, std::string& text) {
            std::uint64_t total = 0;
            for (std::size_t s = 0; s < heads.size(); s += 2) {
                if (!insideSection(heads[s], heads[s + 1], textBytes)) return false;
                total += heads[s + 1];
            }
            text.resize(static_cast<std::size_t>(total));
            ends.clear();
            std::uint32_t end = 0;
            for (std::size_t s = 0; s < heads.size(); s += 2) {
                if (heads[s + 1]) want(textAt + heads[s], heads[s + 1], text.data() + end);
                end += heads[s + 1];
                ends.push_back(end);
            }
            return true;
        };
        m_failed = !plan(m_formHeads, m_o.formText, m_formTextBytes, formEnds, formText) ||
                   !plan(m_stemHeads, m_o.stemText, m_stemTextBytes, stemEnds, stemText);
    }

    Offsets m_o;
    std::uint64_t m_formTextBytes, m_stemTextBytes;
    std::vector<std::uint32_t> m_formHeads, m_stemHeads;   // a sample record's text offset and length
    std::vector<Want> m_wants;
    std::size_t m_next = 0;
    bool m_textsPlanned = false;
    bool m_failed = false;
};

} // namespace

struct WordIndex::Layout {
    const FormRecord* forms = nullptr;
    const IdRecord* byId = nullptr;
    const MarkRecord* marks = nullptr;
    const StemRecord* stems = nullptr;
    const char* formText = nullptr;
    const char* stemText = nullptr;
    std::uint32_t formCount = 0, markCount = 0, stemCount = 0, maxFormChars = 0, maxStemChars = 0;
    std::uint64_t formTextBytes = 0, stemTextBytes = 0;
    std::string_view key;

    // Records are checked as they are read, so a start touches only the pages it needs; a
    // damaged record reads as an empty text, never outside the file.
    static bool inside(std::uint32_t offset, std::uint32_t bytes, std::uint64_t size) {
        return insideSection(offset, bytes, size);
    }
    std::string_view form(std::size_t i) const {
        const FormRecord& r = forms[i];
        return inside(r.textOffset, r.textBytes, formTextBytes) ? std::string_view(formText + r.textOffset, r.textBytes)
                                                                : std::string_view();
    }
    std::string_view stem(std::size_t i) const {
        const StemRecord& r = stems[i];
        return inside(r.textOffset, r.textBytes, stemTextBytes) ? std::string_view(stemText + r.textOffset, r.textBytes)
                                                                : std::string_view();
    }

    // Every SampledSearch::kStride-th key of each sorted section, read once when attached.
    std::vector<std::uint32_t> formSampleEnds, stemSampleEnds, idSamples, markSamples;
    std::string formSampleText, stemSampleText;
    Offsets sections{};

    static std::string_view sampleOf(const std::string& text, const std::vector<std::uint32_t>& ends, std::size_t s) {
        const std::uint32_t begin = s == 0 ? 0 : ends[s - 1];
        return std::string_view(text).substr(begin, ends[s] - begin);
    }

    // The first form not less than `text`.
    std::size_t lowerForm(std::string_view text) const {
        const auto [first, last] = SampledSearch::stretchOf(
            formSampleEnds.size(), formCount, [&](std::size_t s) { return sampleOf(formSampleText, formSampleEnds, s) < text; });
        std::size_t lo = first, hi = last;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (form(mid) < text) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // The first stem not less than `text`.
    std::size_t lowerStem(std::string_view text) const {
        const auto [first, last] = SampledSearch::stretchOf(
            stemSampleEnds.size(), stemCount, [&](std::size_t s) { return sampleOf(stemSampleText, stemSampleEnds, s) < text; });
        std::size_t lo = first, hi = last;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (stem(mid) < text) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // Where to look for an id among the records listed by id.
    SampledSearch::Stretch idStretch(std::uint32_t id) const {
        return SampledSearch::stretchOf(idSamples.size(), formCount, [&](std::size_t s) { return idSamples[s] < id; });
    }
    SampledSearch::Stretch markStretch(std::uint32_t id) const {
        return SampledSearch::stretchOf(markSamples.size(), markCount, [&](std::size_t s) { return markSamples[s] < id; });
    }

    // Takes the samples a KeySampler gathered; false when it did not gather them all.
    bool adopt(KeySampler& sampler) {
        if (!sampler.complete()) return false;
        formSampleEnds = std::move(sampler.formEnds);
        formSampleText = std::move(sampler.formText);
        stemSampleEnds = std::move(sampler.stemEnds);
        stemSampleText = std::move(sampler.stemText);
        idSamples = std::move(sampler.ids);
        markSamples = std::move(sampler.markIds);
        return true;
    }

    // Reads a flat index; false when the bytes are not one (wrong kind, cut off, or a record
    // pointing outside its section).
    bool attach(const char* data, std::size_t size) {
        if (size < sizeof(FileHeader) || reinterpret_cast<std::uintptr_t>(data) % 8 != 0) return false;
        FileHeader h;
        std::memcpy(&h, data, sizeof h);
        if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.byteOrder != kByteOrder)
            return false;
        if (h.formTextBytes > UINT32_MAX || h.stemTextBytes > UINT32_MAX) return false;
        const Offsets o = offsetsOf(h.keyBytes, h.formCount, h.markCount, h.stemCount, h.formTextBytes, h.stemTextBytes);
        if (h.totalBytes != o.total || size != o.total) return false;
        sections = o;
        forms = reinterpret_cast<const FormRecord*>(data + o.forms);
        byId = reinterpret_cast<const IdRecord*>(data + o.byId);
        marks = reinterpret_cast<const MarkRecord*>(data + o.marks);
        stems = reinterpret_cast<const StemRecord*>(data + o.stems);
        formText = data + o.formText;
        stemText = data + o.stemText;
        formCount = h.formCount;
        markCount = h.markCount;
        stemCount = h.stemCount;
        maxFormChars = h.maxFormChars;
        maxStemChars = h.maxStemChars;
        formTextBytes = h.formTextBytes;
        stemTextBytes = h.stemTextBytes;
        key = std::string_view(data + o.key, h.keyBytes);
        // The ends of each section tell a cut-off or overwritten file from a good one at once.
        for (const std::uint32_t i : {0u, formCount / 2, formCount - 1}) {
            if (formCount == 0) break;
            if (!inside(forms[i].textOffset, forms[i].textBytes, formTextBytes) || byId[i].formIndex >= formCount)
                return false;
        }
        for (const std::uint32_t i : {0u, stemCount - 1}) {
            if (stemCount == 0) break;
            if (!inside(stems[i].textOffset, stems[i].textBytes, stemTextBytes)) return false;
        }
        return true;
    }
};

// The bytes behind a layout: a private mapping of the stored file, or a buffer built here.
struct WordIndex::Storage {
    std::vector<std::uint64_t> buffer;   // 8-byte aligned
    void* map = nullptr;
    std::size_t mapBytes = 0;
    Layout layout;

    ~Storage() {
        if (map) ::munmap(map, mapBytes);
    }
    const char* data() const { return map ? static_cast<const char*>(map) : reinterpret_cast<const char*>(buffer.data()); }
    std::size_t size() const { return map ? mapBytes : buffer.size() * sizeof(std::uint64_t); }
};

namespace {

std::unique_ptr<WordIndex::Storage> serialize(std::vector<std::pair<std::string, std::uint32_t>> forms,
                                              std::vector<std::pair<std::uint32_t, EntryMarks>> marks,
                                              const std::string& key) {
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    marks.erase(std::unique(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                marks.end());
    auto marksOf = [&](std::uint32_t id) {
        auto it = std::lower_bound(marks.begin(), marks.end(), id, [](const auto& e, std::uint32_t v) { return e.first < v; });
        return it != marks.end() && it->first == id ? it->second : EntryMarks{};
    };

    std::uint32_t maxFormChars = 0, maxStemChars = 0;
    std::vector<std::string> stems;
    for (const auto& [form, id] : forms) {
        maxFormChars = std::max<std::uint32_t>(maxFormChars, UnicodeConvert::detail::codePointCount(form));
        const EntryMarks m = marksOf(id);
        // Inflected forms keep the dictionary form's stem: 食べ, 書, 高, and the noun of 勉強する.
        std::string_view stem;
        if (m.suruNoun) stem = form;
        else if ((m.wordClass & Grammar::kSuru) && endsWith(form, "する")) stem = std::string_view(form).substr(0, form.size() - 6);
        else if ((m.wordClass & Grammar::kZuru) && endsWith(form, "ずる")) stem = std::string_view(form).substr(0, form.size() - 6);
        else if (m.wordClass & Grammar::kDictionaryClasses) stem = dropLast(form);
        if (!stem.empty()) stems.emplace_back(stem);
        // だった, でした, じゃない, ではない.
        if ((m.wordClass & Grammar::kCopula) && (form == "だ" || form == "です"))
            stems.insert(stems.end(), {"だ", "で", "じ", "じゃ"});
        // する and くる change their first kana: しない, させる, せず, すれば; こない, きます.
        if (form == "する" && (m.wordClass & Grammar::kSuru)) stems.insert(stems.end(), {"し", "さ", "せ", "す"});
        if (form == "くる" && (m.wordClass & Grammar::kKuru)) stems.insert(stems.end(), {"こ", "き", "く", "け"});
    }
    std::sort(stems.begin(), stems.end());
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    for (const std::string& s : stems) maxStemChars = std::max<std::uint32_t>(maxStemChars, UnicodeConvert::detail::codePointCount(s));

    // Text pools: a form listed under several entries is stored once.
    std::string formText, stemText;
    std::vector<FormRecord> formRecords;
    formRecords.reserve(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (i == 0 || forms[i].first != forms[i - 1].first) formText += forms[i].first;
        const auto bytes = static_cast<std::uint32_t>(forms[i].first.size());
        formRecords.push_back({static_cast<std::uint32_t>(formText.size()) - bytes, bytes, forms[i].second});
    }
    std::vector<IdRecord> byId;
    byId.reserve(forms.size());
    for (std::uint32_t i = 0; i < forms.size(); ++i) byId.push_back({forms[i].second, i});
    std::sort(byId.begin(), byId.end(), [](const IdRecord& a, const IdRecord& b) {
        return std::tie(a.id, a.formIndex) < std::tie(b.id, b.formIndex);
    });
    std::vector<MarkRecord> markRecords;
    markRecords.reserve(marks.size());
    for (const auto& [id, m] : marks) markRecords.push_back({id, m.wordClass, flagsOf(m)});
    std::vector<StemRecord> stemRecords;
    stemRecords.reserve(stems.size());
    for (const std::string& s : stems) {
        stemRecords.push_back({static_cast<std::uint32_t>(stemText.size()), static_cast<std::uint32_t>(s.size())});
        stemText += s;
    }

    const Offsets o = offsetsOf(key.size(), formRecords.size(), markRecords.size(), stemRecords.size(), formText.size(),
                                stemText.size());
    auto storage = std::make_unique<WordIndex::Storage>();
    storage->buffer.assign(o.total / 8, 0);
    char* out = reinterpret_cast<char*>(storage->buffer.data());
    FileHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kVersion;
    h.byteOrder = kByteOrder;
    h.keyBytes = static_cast<std::uint32_t>(key.size());
    h.formCount = static_cast<std::uint32_t>(formRecords.size());
    h.markCount = static_cast<std::uint32_t>(markRecords.size());
    h.stemCount = static_cast<std::uint32_t>(stemRecords.size());
    h.maxFormChars = maxFormChars;
    h.maxStemChars = maxStemChars;
    h.formTextBytes = formText.size();
    h.stemTextBytes = stemText.size();
    h.totalBytes = o.total;
    std::memcpy(out, &h, sizeof h);
    auto put = [&](std::uint64_t at, const void* from, std::size_t bytes) {
        if (bytes) std::memcpy(out + at, from, bytes);
    };
    put(o.key, key.data(), key.size());
    put(o.forms, formRecords.data(), formRecords.size() * sizeof(FormRecord));
    put(o.byId, byId.data(), byId.size() * sizeof(IdRecord));
    put(o.marks, markRecords.data(), markRecords.size() * sizeof(MarkRecord));
    put(o.stems, stemRecords.data(), stemRecords.size() * sizeof(StemRecord));
    put(o.formText, formText.data(), formText.size());
    put(o.stemText, stemText.data(), stemText.size());
    h.checksum = crc32_z(0, reinterpret_cast<const Bytef*>(out), static_cast<z_size_t>(o.total));
    std::memcpy(out, &h, sizeof h);
    if (!storage->layout.attach(storage->data(), storage->size())) return nullptr;   // cannot happen: built above
    KeySampler sampler(o, h.formCount, h.markCount, h.stemCount, h.formTextBytes, h.stemTextBytes);
    sampler.take(0, storage->data(), storage->size());
    if (!storage->layout.adopt(sampler)) return nullptr;   // cannot happen either
    return storage;
}

// The version of the stored file behind fd; 0 when it is no word index at all.
int storedVersion(int fd) {
    char head[sizeof kMagic + sizeof(std::uint32_t)];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return 0;
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return 0;
    std::uint32_t version = 0;
    std::memcpy(&version, head + sizeof kMagic, sizeof version);
    return version > 0 && version < 1000 ? static_cast<int>(version) : 0;
}

// Reads the file through a small buffer rather than the mapping, so checking it adds nothing
// to the program's resident memory.
bool checksumHolds(int fd, std::uint64_t size, KeySampler* sampler) {
    FileHeader h;
    if (size < sizeof h || ::pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    const std::uint64_t expected = h.checksum;
    std::vector<char> buf(1 << 20);
    uLong crc = 0;
    std::uint64_t at = 0;
    while (at < size) {
        const ssize_t n = ::pread(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - at)),
                                  static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (at == 0 && static_cast<std::size_t>(n) < sizeof h)) return false;
        if (at == 0) std::memset(buf.data() + offsetof(FileHeader, checksum), 0, sizeof h.checksum);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<z_size_t>(n));
        if (sampler) sampler->take(at, buf.data(), static_cast<std::size_t>(n));
        at += static_cast<std::uint64_t>(n);
    }
    return crc == expected;
}

struct CacheKey {
    std::string path;
    fs::file_time_type stamp;
    bool operator<(const CacheKey& o) const { return std::tie(path, stamp) < std::tie(o.path, o.stamp); }
};

// Held while an index is found, mapped or built, so that callers racing for the same
// database wait for one index instead of each building their own.
std::mutex g_cacheMutex;
std::map<CacheKey, std::shared_ptr<const WordIndex>> g_cache;
std::weak_ptr<const WordIndex> g_serving;   // the index the deinflector and the known words use

std::pair<std::vector<std::pair<std::string, std::uint32_t>>, std::vector<std::pair<std::uint32_t, EntryMarks>>>
readTables(const Search::DictSearch::JmdictTable& jmdict) {
    std::vector<std::pair<std::string, std::uint32_t>> forms;
    std::unordered_set<std::uint32_t> withKanji;
    jmdict.each_form([&](const std::string& text, std::uint32_t id, bool isKanji) {
        forms.emplace_back(text, id);
        if (isKanji) withKanji.insert(id);
    });
    std::vector<std::pair<std::uint32_t, EntryMarks>> marks;
    jmdict.each_entry([&](std::uint32_t id, bool common, const Search::StringList& pos, const Search::StringList& info) {
        EntryMarks m = marksOfCodes(pos, common, info);
        m.hasKanji = withKanji.count(id) > 0;
        marks.emplace_back(id, m);
    });
    return {std::move(forms), std::move(marks)};
}

std::shared_ptr<const WordIndex> build(const Search::DictSearch::JmdictTable& jmdict, const std::string& key) {
    static Velto::Metrics::Site site{"Segmenter::WordIndex::build"};
    Velto::Metrics::ScopedTimer timer(site);
    auto [forms, marks] = readTables(jmdict);
    BT_INFO("Segmenter: word index of {} forms and {} entries built\n", forms.size(), marks.size());
    return std::make_shared<const WordIndex>(std::move(forms), std::move(marks), key);
}

// The index of a database: the stored file when it matches, else built (and stored).
std::shared_ptr<const WordIndex> mapOrBuild(const Search::DictSearch::JmdictTable& jmdict, const std::string& path) {
    const std::string key = wordIndexKey(path);
    const std::string file = wordIndexPath(path);
    if (!key.empty()) {
        static Velto::Metrics::Site site{"Segmenter::WordIndex::load"};
        Velto::Metrics::ScopedTimer timer(site);
        if (auto stored = WordIndex::load(file, key)) return stored;
    }
    auto built = build(jmdict, key);
    // A database made before indexes were stored, or whose index went missing: store it now
    // so the next run maps it. A folder that cannot be written only costs the next run time.
    if (!key.empty() && !built->save(file, key)) BT_WARN("Segmenter: the word index could not be stored in {}\n", file);
    return built;
}

} // namespace

EntryMarks marksOfCodes(const std::vector<std::string>& codes, bool common, const std::vector<std::string>& notes) {
    EntryMarks m;
    m.common = common;
    m.usuallyKana = std::find(notes.begin(), notes.end(), "word usually written using kana alone") != notes.end();
    m.kinds = EntryKind::ofCodes(codes);
    bool interjection = false;
    for (const std::string& c : codes) {
        if (startsWith(c, "v1")) m.wordClass |= Grammar::kIchidan;
        else if (startsWith(c, "v5")) m.wordClass |= Grammar::kGodan;
        else if (c == "vs-i" || c == "vs-s") m.wordClass |= Grammar::kSuru;
        else if (c == "vs") m.suruNoun = true;
        else if (c == "vk") m.wordClass |= Grammar::kKuru;
        else if (c == "vz") m.wordClass |= Grammar::kZuru;
        if (c == "cop" || c == "cop-da") m.wordClass |= Grammar::kCopula;
        else if (c == "adj-i" || c == "adj-ix") m.wordClass |= Grammar::kAdjectiveI;
        if (c == "prt" || c == "cop" || c == "cop-da" || c == "aux" || c == "aux-v" || c == "aux-adj") m.particle = true;
        if (c == "exp") m.phrase = true;
        if (c == "int") interjection = true;
    }
    // こんにちは is a phrase; ね, listed as particle and interjection, is glue.
    if (interjection && !m.particle) m.phrase = true;
    return m;
}

std::string wordIndexPath(const std::string& databasePath) {
    fs::path p(databasePath);
    return p.replace_extension(".words").string();
}

std::string wordIndexKey(const std::string& databasePath) {
    try {
        SQLite::Database db(databasePath, SQLite::OPEN_READONLY);
        if (!db.tableExists("Dictionaries")) return {};
        SQLite::Statement st(db, "SELECT entries, updated, stamp FROM Dictionaries WHERE name = 'JMDICT'");
        if (!st.executeStep()) return {};
        return "JMDICT " + std::to_string(st.getColumn(0).getInt64()) + " " + std::to_string(st.getColumn(1).getInt64()) +
               " " + st.getColumn(2).getString();
    } catch (const std::exception& e) {
        BT_DEBUG("Segmenter: no word index key for {}: {}\n", databasePath, e.what());
        return {};
    }
}

bool storeWordIndex(const std::string& databasePath) { return storeWordIndex(databasePath, wordIndexPath(databasePath)); }

bool storeWordIndex(const std::string& databasePath, const std::string& file) {
    static Velto::Metrics::Site site{"Segmenter::storeWordIndex"};
    Velto::Metrics::ScopedTimer timer(site);
    errno = 0;
    const std::string key = wordIndexKey(databasePath);
    if (key.empty()) return false;
    try {
        Search::DictSearch search(databasePath);
        if (!search.JMDICT) return false;
        auto [forms, marks] = readTables(*search.JMDICT);
        const WordIndex index(std::move(forms), std::move(marks), key);
        errno = 0;
        return index.save(file, key);
    } catch (const std::exception& e) {
        BT_ERROR("Segmenter: the word index of {} could not be built: {}\n", databasePath, e.what());
        return false;
    }
}

std::shared_ptr<const WordIndex> WordIndex::of(const Search::DictSearch& search) {
    if (!search.JMDICT) return nullptr;
    return of(*search.JMDICT);
}

std::shared_ptr<const WordIndex> WordIndex::of(const Search::DictSearch::JmdictTable& jmdict) {
    std::error_code ec;
    const std::string path = jmdict.database_path();
    CacheKey key{path, fs::last_write_time(path, ec)};
    std::lock_guard lock(g_cacheMutex);
    std::shared_ptr<const WordIndex> index;
    if (auto it = g_cache.find(key); it != g_cache.end()) {
        index = it->second;
    } else {
        index = mapOrBuild(jmdict, path);
        // One index per database file: an older one of the same path is no longer served.
        std::erase_if(g_cache, [&](const auto& entry) { return entry.first.path == path; });
        g_cache.emplace(key, index);
    }
    // The index last asked for decides which deinflected forms count as real words, and which
    // forms the learner's known words have (the newest built one decided, so a second database
    // opened once left every later split of the first checked against it).
    if (g_serving.lock() == index && Grammar::hasFormValidator()) return index;
    g_serving = index;
    std::weak_ptr<const WordIndex> weak = index;
    Grammar::setFormValidator([weak](const std::string& form, std::uint32_t cls) {
        const auto live = weak.lock();
        return live && live->isWordOfClass(form, cls);
    });
    Notes::KnownWords::shared().setEntryForms([weak](std::uint32_t id) {
        const auto live = weak.lock();
        return live ? live->formsOf(id) : std::vector<std::string>{};
    });
    return index;
}

WordIndex::WordIndex(std::vector<std::pair<std::string, std::uint32_t>> forms,
                     std::vector<std::pair<std::uint32_t, EntryMarks>> marks, const std::string& key)
    : WordIndex(serialize(std::move(forms), std::move(marks), key)) {}

WordIndex::WordIndex(std::unique_ptr<Storage> storage) : m_storage(std::move(storage)), m_layout(&m_storage->layout) {}

WordIndex::~WordIndex() = default;

std::shared_ptr<const WordIndex> WordIndex::load(const std::string& file, const std::string& key) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(FileHeader))) {
        ::close(fd);
        return nullptr;
    }
    if (const int version = storedVersion(fd); version != static_cast<int>(kVersion)) {
        // A file of an older program is rebuilt without a word; anything else is damage.
        if (version > 0 && version < static_cast<int>(kVersion))
            BT_DEBUG("Segmenter: {} was written by an older version; it will be rebuilt\n", file);
        else
            BT_WARN("Segmenter: {} is no word index this program can read; it will be rebuilt\n", file);
        ::close(fd);
        return nullptr;
    }
    // The samples are gathered as the checksum reads the file, from the counts its header gives
    // (checked against the file's size; attach checks the rest).
    std::optional<KeySampler> sampler;
    FileHeader h{};
    if (::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && h.formTextBytes <= UINT32_MAX &&
        h.stemTextBytes <= UINT32_MAX) {
        const Offsets o = offsetsOf(h.keyBytes, h.formCount, h.markCount, h.stemCount, h.formTextBytes, h.stemTextBytes);
        if (o.total == h.totalBytes && o.total == static_cast<std::uint64_t>(st.st_size))
            sampler.emplace(o, h.formCount, h.markCount, h.stemCount, h.formTextBytes, h.stemTextBytes);
    }
    if (!checksumHolds(fd, static_cast<std::uint64_t>(st.st_size), sampler ? &*sampler : nullptr)) {
        BT_WARN("Segmenter: {} is damaged (its checksum does not match); it will be rebuilt\n", file);
        ::close(fd);
        return nullptr;
    }
    // A private mapping: the file is only ever replaced by renaming a new one over it, so
    // the pages mapped here stay those of the file opened.
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    auto storage = std::make_unique<Storage>();
    storage->map = map;
    storage->mapBytes = static_cast<std::size_t>(st.st_size);
    if (!storage->layout.attach(storage->data(), storage->size()) || !sampler || !storage->layout.adopt(*sampler)) {
        BT_WARN("Segmenter: {} is no word index this program can read; it will be rebuilt\n", file);
        return nullptr;
    }
    if (storage->layout.key != key) {
        BT_DEBUG("Segmenter: {} was made for another version of the dictionary\n", file);
        return nullptr;
    }
    return std::shared_ptr<const WordIndex>(new WordIndex(std::move(storage)));
}

bool WordIndex::save(const std::string& file, const std::string& key) const {
    if (m_layout->key == key) return writeFile(file, *m_storage);
    // The same index with another key in its header.
    std::vector<std::pair<std::string, std::uint32_t>> forms;
    forms.reserve(m_layout->formCount);
    for (std::uint32_t i = 0; i < m_layout->formCount; ++i)
        forms.emplace_back(std::string(m_layout->form(i)), m_layout->forms[i].id);
    std::vector<std::pair<std::uint32_t, EntryMarks>> marks;
    marks.reserve(m_layout->markCount);
    for (std::uint32_t i = 0; i < m_layout->markCount; ++i)
        marks.emplace_back(m_layout->marks[i].id, marksOfRecord(m_layout->marks[i]));
    const auto storage = serialize(std::move(forms), std::move(marks), key);
    return storage && writeFile(file, *storage);
}

bool WordIndex::writeFile(const std::string& file, const Storage& storage) {
    static std::atomic<unsigned> s_counter{0};
    const std::string temp = file + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* data = storage.data();
    std::size_t left = storage.size();
    int error = 0;   // the first failure's, kept for the caller in errno (a full disk is told apart)
    while (left > 0 && !error) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (::fsync(fd) != 0 && !error) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    std::error_code ec;
    if (!error) fs::rename(temp, file, ec);
    if (ec) error = ec.value();
    if (error) {
        fs::remove(temp, ec);
        errno = error;
        return false;
    }
    return true;
}

bool WordIndex::mapped() const { return m_storage->map != nullptr; }

std::vector<std::uint32_t> WordIndex::ids(std::string_view form) const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = m_layout->lowerForm(form); i < m_layout->formCount && m_layout->form(i) == form; ++i)
        out.push_back(m_layout->forms[i].id);
    return out;
}

bool WordIndex::contains(std::string_view form) const {
    const std::size_t i = m_layout->lowerForm(form);
    return i < m_layout->formCount && m_layout->form(i) == form;
}

bool WordIndex::hasPrefix(std::string_view prefix) const {
    const std::size_t i = m_layout->lowerForm(prefix);
    return i < m_layout->formCount && m_layout->form(i).substr(0, prefix.size()) == prefix;
}

EntryMarks WordIndex::marks(std::uint32_t id) const {
    const MarkRecord* begin = m_layout->marks;
    const MarkRecord* end = begin + m_layout->markCount;
    const auto [first, last] = m_layout->markStretch(id);
    const MarkRecord* it =
        std::lower_bound(begin + first, begin + last, id, [](const MarkRecord& r, std::uint32_t v) { return r.id < v; });
    return it != end && it->id == id ? marksOfRecord(*it) : EntryMarks{};
}

std::vector<std::string> WordIndex::formsOf(std::uint32_t id) const {
    std::vector<std::string> out;
    const IdRecord* begin = m_layout->byId;
    const IdRecord* end = begin + m_layout->formCount;
    const auto [first, last] = m_layout->idStretch(id);
    for (const IdRecord* it =
             std::lower_bound(begin + first, begin + last, id, [](const IdRecord& r, std::uint32_t v) { return r.id < v; });
         it != end && it->id == id; ++it)
        if (it->formIndex < m_layout->formCount) out.emplace_back(m_layout->form(it->formIndex));
    return out;
}

bool WordIndex::hasStem(std::string_view stem) const {
    const std::size_t lo = m_layout->lowerStem(stem);
    return lo < m_layout->stemCount && m_layout->stem(lo) == stem;
}

std::size_t WordIndex::formCount() const { return m_layout->formCount; }
std::size_t WordIndex::maxFormChars() const { return m_layout->maxFormChars; }
std::size_t WordIndex::maxStemChars() const { return m_layout->maxStemChars; }

std::uint32_t WordIndex::entryOfClass(std::string_view form, std::uint32_t wordClass) const {
    std::uint32_t best = 0;
    bool bestCommon = false;
    for (std::uint32_t id : ids(form)) {
        const EntryMarks m = marks(id);
        if ((m.wordClass & wordClass) && (!best || (m.common && !bestCommon))) {
            best = id;
            bestCommon = m.common;
        }
    }
    if (best || !(wordClass & Grammar::kSuru) || !endsWith(form, "する") || form.size() == 6) return best;
    // 勉強する: the dictionary lists the noun, marked as taking する.
    for (std::uint32_t id : ids(form.substr(0, form.size() - 6))) {
        const EntryMarks m = marks(id);
        if (m.suruNoun && (!best || (m.common && !bestCommon))) {
            best = id;
            bestCommon = m.common;
        }
    }
    return best;
}

} // namespace Segmenter
