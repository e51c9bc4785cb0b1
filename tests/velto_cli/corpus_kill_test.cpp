// "--fetch-corpus" onto the learner's own corpus, killed (SIGKILL) at each step that changes a
// file (strace delivers the signal as the program enters that call), then started again:
// the corpus is the previous one or the new one, whole; nothing half-made is left beside it;
// the learner's records (the flashcard bridge's local items, the settings) are as they were.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "support/anki_connect_server.h"
#include "support/file_text.h"
#include "support/sanitizer_options.h"
#include "velto_cli/cli_helpers.h"
#include "velto_core/maintenance/transfer.h"

namespace CorpusKillTest {
namespace {

namespace fs = std::filesystem;
using TestCli::contains;

// The calls that make, change or remove files and folders.
const std::vector<std::string> kFileCalls = {"mkdir", "mkdirat", "rename", "renameat", "renameat2",
                                             "fsync", "fdatasync", "unlink", "unlinkat", "rmdir"};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string integrity(const std::string& path) {
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA integrity_check");
        return check.executeStep() ? check.getColumn(0).getString() : "no answer";
    } catch (const std::exception& e) {
        return e.what();
    }
}

class KilledInstall {
public:
    KilledInstall() {
        m_anki.addModel("Japanese", {"Expression", "Reading", "Meaning"});
        const fs::path config = m_box.root() / "home" / ".config" / "Veltoscope" / "config.yml";
        fs::create_directories(config.parent_path());
        // The learner's settings: the dictionaries' sources and the flashcard bridge's address.
        fs::copy_file(m_box.writeConfig("sources.yml", "kanjidic2_small.xml.gz"), config);
        std::ofstream(config, std::ios::app) << "anki:\n  connect:\n    url: \"" << m_anki.url() << "\"\n";
        if (m_box.run({"-u"}).code != 0) throw std::runtime_error("the first corpus could not be built");
        // The learner's records: two flashcard items kept in the local database.
        for (const std::vector<std::string>& add : {std::vector<std::string>{"anki", "add", "本", "--meaning", "book"},
                                                    std::vector<std::string>{"anki", "add", "猫", "-r", "ねこ", "-m", "cat"}})
            if (m_box.run(add).code != 0) throw std::runtime_error("a record could not be added");
        m_database = m_box.mainDatabase().string();
        m_records = (m_box.mainDatabase().parent_path() / "ankiconnect.db3").string();
        m_config = config.string();
        m_previous = TestSupport::readFile(m_database);
        m_recordBytes = TestSupport::readFile(m_records);
        // The published corpus: the same dictionaries, another file.
        const fs::path www = m_box.root() / "www";
        fs::create_directories(www);
        const fs::path plain = www / "corpus.db3";
        fs::copy_file(m_database, plain);
        {
            SQLite::Database db(plain.string(), SQLite::OPEN_READWRITE);
            db.exec("UPDATE Dictionaries SET updated = updated + 1");
        }
        m_next = TestSupport::readFile(plain.string());
        if (std::system(("gzip -n " + quote(plain.string())).c_str()) != 0) throw std::runtime_error("gzip failed");
        std::ofstream(www / "manifest.json") << R"({"name": "velto_corpus", "url": "corpus.db3.gz", "sha256": ")"
                                             << Update::sha256Hex(TestSupport::readFile((www / "corpus.db3.gz").string()))
                                             << R"("})";
        m_manifest = "file://" + (www / "manifest.json").string();
        m_settings = TestSupport::readFile(m_config);
    }

    // The learner's files as they were before the install.
    void putBack() {
        std::error_code ec;
        for (const char* tail : {".previous", ".incoming", ".building", ".staged"}) fs::remove_all(m_database + tail, ec);
        for (const auto& entry : fs::directory_iterator(fs::path(m_database).parent_path()))
            if (entry.path().filename().string().find(".download") != std::string::npos) fs::remove(entry.path(), ec);
        TestSupport::writeFile(m_database, m_previous);
        TestSupport::writeFile(m_config, m_settings);
    }

    // Runs the fetch under strace; `inject` is empty for a plain trace into `trace`. True when
    // the program was killed.
    bool fetch(const std::string& call, int nth, const std::string& trace, std::string& out) const {
        std::string cmd = "env -i HOME=" + quote((m_box.root() / "home").string()) + " PATH=/usr/bin:/bin LANG=C.UTF-8 ";
        // A leak check cannot run under a tracer: the runs that finish skip it.
        bool asan = false;
        for (auto option : TestSupport::sanitizerOptions()) {
            if (option.rfind("ASAN_OPTIONS=", 0) == 0) {
                option += ":detect_leaks=0";
                asan = true;
            }
            cmd += quote(option) + " ";
        }
        if (!asan) cmd += "ASAN_OPTIONS=detect_leaks=0 ";
        std::string calls;
        for (const auto& c : kFileCalls) calls += (calls.empty() ? "" : ",") + c;
        cmd += "strace -f -qq -o " + quote(trace.empty() ? "/dev/null" : trace) + " -e trace=" + calls;
        if (!call.empty()) cmd += " -e inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth);
        const std::string outFile = (m_box.root() / "fetch.out").string();
        cmd += " " + quote((m_box.root() / "bin" / "velto_cli").string()) + " --fetch-corpus " + quote(m_database) +
               " --corpus-manifest " + quote(m_manifest) + " >" + quote(outFile) + " 2>&1";
        const int status = std::system(cmd.c_str());
        out = TestSupport::readFile(outFile);
        return (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
    }

    // After a start of the program: what is wrong ("" when nothing), and which corpus stands.
    std::string checkAfterRestart(std::string& which) const {
        const TestCli::Run status = m_box.run({"anki", "status"});
        std::string wrong;
        const std::string now = TestSupport::readFile(m_database);
        which = now == m_previous ? "the previous corpus" : now == m_next ? "the new corpus" : "another file";
        if (which == "another file") wrong += "the corpus is neither the previous one nor the new one; ";
        if (const std::string verdict = integrity(m_database); verdict != "ok") wrong += "integrity: " + verdict + "; ";
        for (const char* tail : {".previous", ".incoming", ".building", ".staged"})
            if (fs::exists(m_database + tail)) wrong += std::string("left: ") + tail + "; ";
        if (TestSupport::readFile(m_records) != m_recordBytes) wrong += "the flashcard records changed; ";
        if (!contains(status.out, "Total study items: 2\n")) wrong += "anki status: " + status.out + status.err + "; ";
        if (!contains(TestSupport::readFile(m_config), m_anki.url()))
            wrong += "the settings lost the learner's address; ";
        return wrong;
    }

    TestCli::Sandbox m_box;
    TestSupport::AnkiConnectServer m_anki;
    std::string m_database, m_records, m_config, m_manifest;
    std::string m_previous, m_next, m_recordBytes, m_settings;
};

// The phase a run had reached: the last phase line it printed.
std::string lastPhase(const std::string& out) {
    std::string phase = "start";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && std::isalpha(static_cast<unsigned char>(line[2])))
            phase = line.substr(2, line.find(' ', 2) - 2);
    return phase;
}

TEST(CorpusInstallKilled, AtEachStepThenStartedAgainLosesNothing) {
    KilledInstall install;
    // Which calls the whole install makes, and how often each.
    const std::string traceFile = (install.m_box.root() / "trace.txt").string();
    std::string out;
    ASSERT_FALSE(install.fetch("", 0, traceFile, out)) << out;
    ASSERT_TRUE(contains(out, "Installed corpus velto_corpus")) << out;
    std::map<std::string, int> made;
    {
        std::ifstream trace(traceFile);
        for (std::string line; std::getline(trace, line);) {
            std::istringstream words(line);
            std::string pid, call;
            words >> pid >> call;
            call = call.substr(0, call.find('('));
            if (std::find(kFileCalls.begin(), kFileCalls.end(), call) != kFileCalls.end()) ++made[call];
        }
    }
    ASSERT_FALSE(made.empty());
    std::ostringstream report;
    bool sawNew = false;
    bool sawPrevious = false;
    for (const auto& [call, times] : made) {
        for (int nth = 1; nth <= times; ++nth) {
            SCOPED_TRACE(call + " #" + std::to_string(nth));
            install.putBack();
            const bool killed = install.fetch(call, nth, "", out);
            std::string which;
            const std::string wrong = install.checkAfterRestart(which);
            EXPECT_EQ(wrong, "") << out;
            (which == "the new corpus" ? sawNew : sawPrevious) = true;
            report << "  killed at " << call << " #" << nth << " (" << (killed ? lastPhase(out) : "not reached") << "): after a start, "
                   << which << (wrong.empty() ? ", whole; nothing left beside it; 2 records and the settings as they were"
                                              : ", " + wrong)
                   << "\n";
        }
    }
    // Some kills land before the new corpus is in place, some after.
    EXPECT_TRUE(sawNew);
    EXPECT_TRUE(sawPrevious);
    std::cout << report.str();
}

} // namespace
} // namespace CorpusKillTest
