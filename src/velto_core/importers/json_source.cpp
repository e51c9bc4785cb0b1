#include "velto_core/importers/json_source.h"

#include <istream>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "velto_core/importers/archive.h"

namespace Import::JsonSource {

namespace {

constexpr std::size_t kChunk = 1 << 16;

bool endsWithJson(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0; }

// The decompressed source as a stream for the parser. It refuses to read on when more than
// kMaxItemBytes came in since the last item ended: whatever the parser holds then (a string, a
// number, an item being built) is bounded by that, whatever the source says.
class SourceBuffer : public std::streambuf {
public:
    SourceBuffer(Archive::Reader& reader, const std::string& path) : m_reader(reader), m_path(path), m_buffer(kChunk) {}

    void itemEnded() { m_mark = position(); }

protected:
    int_type underflow() override {
        if (position() - m_mark > kMaxItemBytes)
            throw Archive::TooLarge(m_path + " holds more than " + std::to_string(kMaxItemBytes >> 20) +
                                    " MB of JSON in one item; it is refused as damaged");
        m_before += static_cast<std::uint64_t>(egptr() - eback());
        const std::size_t got = m_reader.read(m_buffer.data(), m_buffer.size());
        if (got == 0) return traits_type::eof();
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return traits_type::to_int_type(m_buffer[0]);
    }

private:
    std::uint64_t position() const { return m_before + static_cast<std::uint64_t>(gptr() - eback()); }

    Archive::Reader& m_reader;
    const std::string& m_path;
    std::vector<char> m_buffer;
    std::uint64_t m_before = 0; // bytes of the chunks before the current one
    std::uint64_t m_mark = 0;   // where the last item ended
};

// Positions the reader at the source's JSON: the whole data, or a tar archive's first .json file.
void findJson(Archive::Reader& reader, const std::string& path) {
    Archive::Member member;
    while (reader.next(member)) {
        if (!reader.isTar()) return;
        if (member.kind == Archive::Kind::File && endsWithJson(member.name)) return;
    }
    throw std::runtime_error(path + " holds no JSON file");
}

} // namespace

std::uint64_t eachItem(const std::string& path, const std::string& listKey,
                       const std::function<void(const nlohmann::json& item)>& fn) {
    using Event = nlohmann::json::parse_event_t;
    Archive::Reader reader(path, Archive::Layout::TarOrWhole);
    findJson(reader, path);
    SourceBuffer buffer(reader, path);
    std::istream in(&buffer);

    // The items are the values at this depth inside the list; each is handed to fn once it is
    // whole and then dropped, as is everything outside the list.
    const int itemDepth = listKey.empty() ? 1 : 2;
    bool topIsRight = false, underKey = false, inList = false, sawList = false;
    std::uint64_t items = 0;
    auto item = [&](const nlohmann::json& value) {
        fn(value);
        ++items;
        buffer.itemEnded();
        return false;
    };
    auto callback = [&](int depth, Event event, nlohmann::json& value) -> bool {
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            if (depth >= kMaxDepth)
                throw Archive::TooLarge(path + " is nested deeper than " + std::to_string(kMaxDepth) +
                                        " levels; it is refused as damaged");
            if (depth == 0) topIsRight = (event == Event::array_start) == listKey.empty();
            if (depth == itemDepth - 1 && event == Event::array_start && topIsRight && (listKey.empty() || underKey))
                inList = sawList = true;
            return true;
        case Event::key:
            // Of the top-level object, only the list's member is kept.
            if (depth == 1) underKey = value == listKey;
            return depth != 1 || underKey;
        case Event::array_end:
            if (depth == itemDepth - 1) inList = false;
            [[fallthrough]];
        case Event::object_end:
        case Event::value:
            if (depth == itemDepth && inList) return item(value);
            return true;
        }
        return true;
    };
    try {
        // Only what the callback keeps stays in the value: the list emptied of its items.
        const nlohmann::json rest = nlohmann::json::parse(in, callback);
        (void)rest;
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path + " is cut off or damaged: " + e.what());
    }
    if (!topIsRight || !sawList)
        throw std::runtime_error(path + (listKey.empty() ? " holds no list" : " holds no \"" + listKey + "\" list"));
    return items;
}

} // namespace Import::JsonSource
