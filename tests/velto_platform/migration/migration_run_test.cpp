/*
 * Carries out migrations on real files and checks what moved, what stayed, what was reported and
 * what the JSON record says afterwards. A test usually fills the old folder, calls runOld, which
 * plans and then runs, and reads the result together with the record in the data folder. The
 * record links one run to the next: it remembers finished files, the start time and whether the
 * success was already announced. Blocked folders, equal and differing copies, leftovers of an
 * interrupted run, damaged records, a second file system and unreadable files are set up in turn.
 * Throughout, an old file may disappear only once its bytes are at the new place.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "velto_platform/common/migration.h"
#include "velto_platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace Migration = Velto::Platform::Migration;
using json = nlohmann::json;
using Velto::Platform::LocationRole;
using VeltoTest::readFile;
using VeltoTest::ScratchFolder;
using VeltoTest::writeFile;

class MigrationRun : public ::testing::Test {
protected:
    // The empty stamp keeps model files out of these plans, so the tests deal with settings and
    // data alone.
    Migration::Plan planOld() {
        return Migration::plan(
            old, [this](LocationRole r) { return r == LocationRole::Config ? config : data; }, "");
    }
    // The plan is made afresh on each call, so a repeated run sees just the files still in the old
    // folder.
    Migration::Result runOld() { return Migration::run(planOld(), record); }
    // parse throws on a missing or malformed record, which fails the calling test at that point.
    json recordJson() { return json::parse(readFile(record)); }
    // A missing path gives a JSON null. Reading a field of it gives null again, so a comparison
    // with a string fails cleanly instead of crashing.
    json entry(const std::string& key) {
        json r = recordJson();
        for (const auto& e : r["files"])
            if (e["path"] == key) return e;
        return nullptr;
    }
    // Builds the expected line as "Migration: <old folder> -> <new path>: <relative path>
    // <outcome>". The new path is the full target file, not its folder.
    std::string message(const std::string& to, const std::string& key, const std::string& tail) {
        return "Migration: " + old.string() + " -> " + to + ": " + key + " " + tail;
    }

    ScratchFolder root{"migration"};
    fs::path old = root / "old";
    fs::path config = root / "config";
    fs::path data = root / "data";
    // The record sits in the data folder, which may not exist before the first run. It is built
    // from data, and old, config and data from root, so the order of declaration matters.
    fs::path record = data / "migration.json";
};

// An empty old folder counts as done but leaves no trace. A record here would make a machine that
// had nothing to migrate look as if it had.
TEST_F(MigrationRun, NothingToMoveAndNoRecordWritesNothing) {
    fs::create_directories(old);
    auto result = runOld();
    EXPECT_TRUE(result.done);
    EXPECT_FALSE(result.announce);
    EXPECT_EQ(result.moved, 0);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_FALSE(fs::exists(record));
}

// First start: one file cannot move (its new folder is blocked by a file); the next start,
// with the way clear, finishes and announces once; the start after that announces nothing.
TEST_F(MigrationRun, InterruptedAndResumedWithItsRecord) {
    writeFile(old / "config.yml", "settings");
    writeFile(old / "db/userdict.db3", "user words");
    // A plain file named "db" keeps the folder of that name from being created, so the database
    // fails while the settings go through.
    writeFile(data / "db", "in the way");

    auto first = runOld();
    EXPECT_EQ(first.moved, 1);
    EXPECT_EQ(first.pending, 1);
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(first.announce);
    EXPECT_EQ(first.pendingFiles, std::vector<fs::path>{"db/userdict.db3"});
    ASSERT_EQ(first.reasons.size(), 1u);
    // rfind with position 0 tests for a prefix. The remainder is the system's error text, which
    // differs between platforms.
    EXPECT_EQ(first.reasons[0].rfind("db/userdict.db3: cannot make " + (data / "db").string() + ": ", 0), 0u)
        << first.reasons[0];
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0], message((config / "config.yml").string(), "config.yml", "moved"));
    EXPECT_EQ(first.messages[1].rfind(message((data / "db/userdict.db3").string(), "db/userdict.db3", "pending ("), 0),
              0u);
    EXPECT_EQ(readFile(config / "config.yml"), "settings");
    EXPECT_FALSE(fs::exists(old / "config.yml"));
    // A file that could not be moved must remain complete at its old place, because it is the copy
    // still in use.
    EXPECT_EQ(readFile(old / "db/userdict.db3"), "user words");

    json r = recordJson();
    EXPECT_EQ(r["version"], 1);
    EXPECT_EQ(r["from"], old.generic_string());
    EXPECT_EQ(r["state"], "pending");
    EXPECT_EQ(r["announced"], false);
    EXPECT_TRUE(std::regex_match(r["started"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // The size is in bytes: "settings" has 8, and "user words" below has 10.
    EXPECT_EQ(entry("config.yml"),
              (json{{"path", "config.yml"}, {"reason", ""}, {"role", "Config"}, {"size", 8}, {"state", "moved"}}));
    EXPECT_EQ(entry("db/userdict.db3")["state"], "pending");
    EXPECT_EQ(entry("db/userdict.db3")["role"], "Data");
    EXPECT_EQ(entry("db/userdict.db3")["size"], 10);
    EXPECT_NE(entry("db/userdict.db3")["reason"], "");

    fs::remove(data / "db");
    auto second = runOld();
    // The counts cover this run alone. config.yml left the old folder in the first run, so one
    // file remains to be moved.
    EXPECT_EQ(second.moved, 1);
    EXPECT_EQ(second.pending, 0);
    EXPECT_TRUE(second.done);
    // The announcement waits until nothing is pending, and the record then stores announced as
    // true, which silences the third run.
    EXPECT_TRUE(second.announce);
    EXPECT_EQ(readFile(data / "db/userdict.db3"), "user words");
    r = recordJson();
    EXPECT_EQ(r["state"], "done");
    EXPECT_EQ(r["announced"], true);
    EXPECT_EQ(r["files"].size(), 2u); // the entry was updated, not added again
    EXPECT_EQ(entry("db/userdict.db3")["state"], "moved");
    EXPECT_EQ(entry("db/userdict.db3")["reason"], "");

    auto third = runOld();
    EXPECT_TRUE(third.done);
    EXPECT_FALSE(third.announce);
    EXPECT_EQ(third.moved, 0);
    EXPECT_EQ(recordJson()["state"], "done");
}

TEST_F(MigrationRun, RecordIsSortedIndentedAndEndsWithALineBreak) {
    writeFile(old / "imgui.ini", "x");
    runOld();
    std::string text = readFile(record);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The 17 characters are the brace, the line break, two spaces, the 11 of "announced" with its
    // quotes, the colon and a space. They fix both the indentation and the first key.
    EXPECT_EQ(text.substr(0, 17), "{\n  \"announced\": ");
    EXPECT_LT(text.find("\"files\""), text.find("\"from\""));
    // The search includes the value "done" because the file entry holds a "state" of its own, with
    // "moved", earlier in the text.
    EXPECT_LT(text.find("\"started\""), text.find("\"state\": \"done\""));
    EXPECT_LT(text.find("\"state\": \"done\""), text.find("\"version\""));
}

TEST_F(MigrationRun, SameBytesAtTheNewPlaceRemoveTheOldCopy) {
    writeFile(old / "learn_progress.txt", "same");
    writeFile(data / "learn_progress.txt", "same");
    auto result = runOld();
    // Dropping a redundant old copy counts as a move and is reported as one, although nothing was
    // written over the new file.
    EXPECT_EQ(result.moved, 1);
    EXPECT_FALSE(fs::exists(old / "learn_progress.txt"));
    EXPECT_EQ(readFile(data / "learn_progress.txt"), "same");
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], message((data / "learn_progress.txt").string(), "learn_progress.txt", "moved"));
}

// Other bytes at the new place: the old file goes beside it under the first free name.
TEST_F(MigrationRun, OtherBytesAtTheNewPlaceKeepTheOldCopyBeside) {
    const std::vector<std::string> expectedNames = {"imgui.ini.from-old-install", "imgui.ini.from-old-install-2",
                                                    "imgui.ini.from-old-install-3"};
    writeFile(data / "imgui.ini", "new layout");
    // Each round puts a new imgui.ini in the old folder while the copies from earlier rounds stay.
    // Round 0 takes the plain suffix, round 1 finds it taken and uses -2, and round 2 uses -3. The
    // file at the new place keeps its content throughout.
    for (std::size_t round = 0; round < expectedNames.size(); ++round) {
        writeFile(old / "imgui.ini", "old layout " + std::to_string(round));
        auto result = runOld();
        EXPECT_EQ(result.moved, 1);
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_EQ(result.messages[0],
                  message((data / "imgui.ini").string(), "imgui.ini", "kept beside it as " + expectedNames[round]));
        EXPECT_EQ(readFile(data / expectedNames[round]), "old layout " + std::to_string(round));
        EXPECT_EQ(readFile(data / "imgui.ini"), "new layout");
        EXPECT_FALSE(fs::exists(old / "imgui.ini"));
        EXPECT_EQ(entry("imgui.ini")["state"], "moved");
    }
}

// What an interrupted run leaves: a file copied but not yet removed, a stray partial copy and
// a stray record being written. The next run finishes the job from what it finds.
TEST_F(MigrationRun, ResumesFromWhatAnInterruptedRunLeft) {
    writeFile(old / "db/corpus.db3", "corpus");
    writeFile(data / "db/corpus.db3", "corpus");
    writeFile(old / "db/userdict.db3", "user");
    // The partial copy holds 2 of the 4 bytes of "user". It must not be taken for a finished file
    // or be continued; the final content has to come from the old copy.
    writeFile(data / "db/userdict.db3.part", "us");
    writeFile(data / "migration.json.tmp", "{\"half");
    // The record already lists config.yml as moved, though that file is no longer in the old
    // folder. Its entry has to survive, since no new plan could produce it again.
    writeFile(record, json{{"version", 1},
                           {"from", old.generic_string()},
                           {"started", "2026-01-02T03:04:05Z"},
                           {"state", "pending"},
                           {"announced", false},
                           {"files", json::array({json{{"path", "config.yml"},
                                                       {"reason", ""},
                                                       {"role", "Config"},
                                                       {"size", 3},
                                                       {"state", "moved"}}})}}
                          .dump(2));
    auto result = runOld();
    // corpus.db3 counts because its old duplicate is removed, and userdict.db3 because it is
    // moved. With the entry from before, the record ends up with three files.
    EXPECT_EQ(result.moved, 2);
    EXPECT_TRUE(result.done);
    EXPECT_TRUE(result.announce);
    EXPECT_FALSE(fs::exists(old / "db/corpus.db3"));
    EXPECT_EQ(readFile(data / "db/corpus.db3"), "corpus");
    EXPECT_EQ(readFile(data / "db/userdict.db3"), "user");
    EXPECT_FALSE(fs::exists(old / "db/userdict.db3"));
    EXPECT_FALSE(fs::exists(data / "migration.json.tmp"));
    json r = recordJson();
    EXPECT_EQ(r["started"], "2026-01-02T03:04:05Z"); // the record carries on
    EXPECT_EQ(r["files"].size(), 3u);
    EXPECT_EQ(r["state"], "done");
}

// Text that does not parse is replaced by a new record and does not stop the migration. Whatever
// it said about an earlier announcement is lost, so this run announces.
TEST_F(MigrationRun, ADamagedRecordIsStartedAfresh) {
    writeFile(record, "{ not json");
    writeFile(old / "imgui.ini", "x");
    auto result = runOld();
    EXPECT_TRUE(result.announce);
    json r = recordJson();
    EXPECT_EQ(r["files"].size(), 1u);
    EXPECT_EQ(r["announced"], true);
}

TEST_F(MigrationRun, ARecordOfAnotherShapeIsMendedNotTrusted) {
    // This is valid JSON with the wrong types. The string "yes" does not count as announced, and
    // the string under "files" gives way to a real list with one entry.
    writeFile(record, R"({"files": "nonsense", "announced": "yes"})");
    writeFile(old / "imgui.ini", "x");
    auto result = runOld();
    EXPECT_TRUE(result.done);
    EXPECT_TRUE(result.announce);
    EXPECT_EQ(recordJson()["files"].size(), 1u);
}

TEST_F(MigrationRun, ARecordThatCannotBeWrittenIsReported) {
    writeFile(record, R"({"version": 1, "files": [], "announced": false, "state": "pending"})");
    // A directory cannot be opened for writing, so the temporary file fails before the real record
    // is touched.
    fs::create_directories(data / "migration.json.tmp"); // the save cannot open its file
    writeFile(old / "imgui.ini", "x");
    auto result = runOld();
    // Moving does not depend on the record: the file still arrives, and the failure shows up as
    // the last message.
    EXPECT_EQ(result.moved, 1);
    EXPECT_TRUE(fs::exists(data / "imgui.ini"));
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back(), "Migration: the record " + record.string() + " could not be written");
    // The record is written under the temporary name first, so a failed save leaves the former
    // text byte for byte.
    EXPECT_EQ(readFile(record), R"({"version": 1, "files": [], "announced": false, "state": "pending"})");
}

TEST_F(MigrationRun, NothingLeftAndAnAnnouncedRecordIsRewrittenQuietly) {
    fs::create_directories(old);
    // The record is on one line here. Finding a line break followed by two spaces afterwards shows
    // that it was saved again in the indented form, even with nothing to move.
    writeFile(record, R"({"announced": true, "files": [{"path": "a", "state": "moved"}], "state": "done"})");
    auto result = runOld();
    EXPECT_TRUE(result.done);
    EXPECT_FALSE(result.announce);
    EXPECT_EQ(recordJson()["state"], "done");
    EXPECT_NE(readFile(record).find("\n  "), std::string::npos); // written by us again
}

// A rename across file systems fails; the file then goes through a checked copy.
TEST_F(MigrationRun, AcrossFileSystemsThroughACheckedCopy) {
    // Differing device numbers show that the two folders are on separate file systems, where
    // rename cannot work. Without a second writable one the test is skipped, as it would exercise
    // the plain rename instead.
    struct stat tmpInfo {}, shmInfo {};
    if (::stat(root.path().c_str(), &tmpInfo) != 0 || ::stat("/dev/shm", &shmInfo) != 0 ||
        tmpInfo.st_dev == shmInfo.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    // The process id keeps test programs running side by side apart. This folder lies outside
    // root, so the test removes it itself, before use as well as at the end.
    fs::path elsewhere = fs::path("/dev/shm") / ("velto_migration_" + std::to_string(::getpid()));
    fs::remove_all(elsewhere);
    writeFile(old / "db/corpus.db3", std::string(100000, 'k'));
    // A stale partial file occupies the name used while copying. It must be overwritten and be
    // gone once the copy is complete.
    writeFile(elsewhere / "db/corpus.db3.part", "stale");
    auto plan = Migration::plan(old, [&](LocationRole) { return elsewhere; }, "");
    auto result = Migration::run(plan, elsewhere / "migration.json");
    EXPECT_EQ(result.moved, 1);
    EXPECT_EQ(readFile(elsewhere / "db/corpus.db3"), std::string(100000, 'k'));
    EXPECT_FALSE(fs::exists(elsewhere / "db/corpus.db3.part"));
    EXPECT_FALSE(fs::exists(old / "db/corpus.db3"));
    fs::remove_all(elsewhere);
}

// Runs the body as an unprivileged user in a child process (the superuser reads every file);
// answers the child's exit code.
int asPlainUser(const std::function<bool()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: groups and group id must change while the process is still
        // privileged, because giving up the user id ends the right to do so. Exit code 3 marks a
        // failure here, apart from 4 for a body that answered false.
        if (::geteuid() == 0) {
            gid_t none[1] = {65534};
            if (::setgroups(1, none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
        }
        // _Exit keeps the child from returning into the test, where it would go on running checks
        // and destructors that belong to the parent.
        std::_Exit(body() ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; -1 keeps that from being read as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Neither copy can be read, so their bytes cannot be compared: both stay where they are.
// (Two unreadable files must not count as equal, or the only copy of the old one is lost.)
TEST_F(MigrationRun, UnreadableCopiesAreBothKept) {
    // Both texts are 12 bytes long, so their sizes cannot tell them apart and only the contents
    // could.
    writeFile(old / "config.yml", "old settings");
    writeFile(config / "config.yml", "new settings");
    // The child may run under another user id, yet it has to reach these folders and write the
    // record. With the folders open, the files' own permissions are the one obstacle left.
    for (const auto& folder : {root.path(), old, config, data}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
    }
    fs::permissions(old / "config.yml", fs::perms::none);
    fs::permissions(config / "config.yml", fs::perms::none);
    auto plan = planOld();
    Migration::Result result;
    // The child works on its own copy of memory, so what it assigns to result is not seen by the
    // parent. The verdict is therefore formed inside the body and returned as the exit code.
    int code = asPlainUser([&] {
        result = Migration::run(plan, record);
        return result.pending == 1 && result.moved == 0 && !result.done &&
               result.reasons.size() == 1 && result.reasons[0].rfind("config.yml: ", 0) == 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(old / "config.yml"), "old settings");
    EXPECT_EQ(readFile(config / "config.yml"), "new settings");
    EXPECT_FALSE(fs::exists(config / "config.yml.from-old-install"));
    // The record was written by the child but lies on disk, so the parent can read it.
    EXPECT_EQ(entry("config.yml")["state"], "pending");
}

} // namespace
