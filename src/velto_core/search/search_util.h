#pragma once
// Reading result columns into the lists the lookups return.
#include <cstdint>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

namespace Search::detail {

inline std::vector<std::uint32_t> ids(SQLite::Statement& st) {
    std::vector<std::uint32_t> out;
    while (st.executeStep()) out.push_back(static_cast<std::uint32_t>(st.getColumn(0).getInt64()));
    return out;
}

inline std::vector<std::string> texts(SQLite::Statement& st) {
    std::vector<std::string> out;
    while (st.executeStep()) out.push_back(st.getColumn(0).getString());
    return out;
}

inline void bindId(SQLite::Statement& st, int index, std::uint32_t id) { st.bind(index, static_cast<int64_t>(id)); }

// The texts of a one-column query over an id.
template <typename Db>
std::vector<std::string> textsById(Db& db, const char* sql, std::uint32_t id) {
    auto& st = db.statement(sql);
    bindId(st, 1, id);
    return texts(st);
}

} // namespace Search::detail
