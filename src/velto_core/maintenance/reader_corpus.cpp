// The reader corpus: a compact copy of the main database with every dictionary, checked
// before it is put in place.
#include <filesystem>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "velto_core/maintenance/dict_management.h"
#include "velto_core/metrics/metrics.h"

namespace DictManagement {

namespace fs = std::filesystem;

// Works in a fixed order: list the dictionaries, write a compacted copy beside the target, check
// that copy, then rename it. An earlier target therefore stays as it was until the new copy has
// passed.
ReaderCorpusResult makeReaderCorpus(const std::string& source, const std::string& target,
                                    const std::function<void(const std::string&)>& printer) {
    VELTO_TIMED_SCOPE();
    ReaderCorpusResult r;
    auto say = [&](const std::string& line) {
        r.notes.push_back(line);
        if (printer) printer(line);
    };
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        r.message = "The corpus " + source + " does not exist.";
        return r;
    }
    r.sourceBytes = fs::file_size(source, ec);
    // Lies in the target's folder, so the rename stays within one file system and replaces the
    // target in one step.
    const std::string temp = target + ".writing";
    if (fs::path(target).has_parent_path()) fs::create_directories(fs::path(target).parent_path(), ec);
    // VACUUM INTO refuses a file that already has content, so a leftover of an interrupted run
    // must go first.
    fs::remove(temp, ec);
    try {
        {
            SQLite::Database src(source, SQLite::OPEN_READONLY);
            SQLite::Statement dicts(src, "SELECT name, entries FROM Dictionaries ORDER BY name");
            int count = 0;
            while (dicts.executeStep()) {
                say(dicts.getColumn(0).getString() + ": " + std::to_string(dicts.getColumn(1).getInt64()) + " entries");
                ++count;
            }
            // Checked before the copy, so a database without dictionaries costs no writing and
            // cannot replace a good target.
            if (count == 0) throw std::runtime_error("the corpus holds no dictionaries");
            SQLite::Statement into(src, "VACUUM INTO ?");
            into.bind(1, temp);
            into.exec();
        }
        // The copy is opened afresh, after the block above has closed the source, so the check
        // reads what was written.
        SQLite::Database copy(temp, SQLite::OPEN_READONLY);
        SQLite::Statement check(copy, "PRAGMA integrity_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok") throw std::runtime_error("the written copy does not pass the integrity check");
        say("integrity check: ok");
    } catch (const std::exception& e) {
        // Leaving the try block has closed both databases by now.
        fs::remove(temp, ec);
        r.message = std::string("Cannot write the reader corpus: ") + e.what();
        return r;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        r.message = "Cannot write " + target + ": " + ec.message();
        return r;
    }
    r.writtenBytes = fs::file_size(target, ec);
    // Set only here, after the rename; the earlier returns leave through message.
    r.ok = true;
    return r;
}

} // namespace DictManagement
