/*
 * Puts a temporary directory in place of the whole PATH, holding links to the real synthesizers
 * and a shell script that acts as the audio player. The script reports through a log keyed by
 * process id; the query methods reread that log on each call, so tests poll them until an event
 * appears. The wav copy it keeps is then measured with sox to show that it holds sound.
 */
#include "card_test_helpers.h"
#include "support/temp_dirs.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace CardTest {

namespace fs = std::filesystem;

namespace {

// Plays nothing: keeps the file, notes its start, and on SIGTERM notes that it was stopped.
constexpr const char* kPlayer = R"(#!/bin/sh
PATH=/usr/bin:/bin
dir=$(dirname "$0")
cp "$1" "$dir/played-$$.wav"
sleep 60 &
child=$!
trap 'kill $child; echo "stopped $$" >> "$dir/player.log"; exit 143' TERM
echo "start $$" >> "$dir/player.log"
wait $child
echo "ended $$" >> "$dir/player.log"
)";

// A file that cannot be opened gives an empty string, which the log queries take as no events yet.
std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

SpeechSandbox::SpeechSandbox(bool japanese) {
    // Registered for removal at the process's end: the speech tests run in child processes
    // that end with exit(), which destroys no sandbox.
    m_dir = TestSupport::tempDir("voice");
    if (japanese) fs::create_symlink("/usr/bin/open_jtalk", m_dir / "open_jtalk");
    fs::create_symlink("/usr/bin/espeak-ng", m_dir / "espeak-ng");
    {
        // The inner scope flushes and closes the script before it is made executable and can be
        // run.
        std::ofstream out(m_dir / "paplay");
        out << kPlayer;
    }
    fs::permissions(m_dir / "paplay", fs::perms::owner_all);
    std::ofstream(m_dir / "player.log").close();
    // Copied into a string, since setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv("PATH")) m_oldPath = old;
    ::setenv("PATH", m_dir.c_str(), 1);
}

SpeechSandbox::~SpeechSandbox() {
    ::setenv("PATH", m_oldPath.c_str(), 1);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

// Reads the log as pairs of word and pid: "start 41", "stopped 41", "start 57" gives {41, 57}, in
// order of starting. The script copies the wav and sets its trap before logging the start, so a
// pid listed here already has its file and handles SIGTERM.
std::vector<std::string> SpeechSandbox::started() const {
    std::vector<std::string> pids;
    std::istringstream lines(readAll(m_dir / "player.log"));
    std::string word, pid;
    while (lines >> word >> pid)
        if (word == "start") pids.push_back(pid);
    return pids;
}

bool SpeechSandbox::stopped(const std::string& pid) const {
    // The newline ends the match, so pid 41 is not found in "stopped 412".
    return readAll(m_dir / "player.log").find("stopped " + pid + "\n") != std::string::npos;
}

fs::path SpeechSandbox::played(const std::string& pid) const { return m_dir / ("played-" + pid + ".wav"); }

std::string SpeechSandbox::playerLog() const { return readAll(m_dir / "player.log"); }

Sound measure(const fs::path& file) {
    Sound sound;
    // sox prints its statistics on stderr, hence the redirect; its full path is needed while PATH
    // is the sandbox.
    const std::string command = "/usr/bin/sox '" + file.string() + "' -n stat 2>&1";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) sound.report += buffer;
        ::pclose(pipe);
    }
    std::smatch m;
    // A line "Length (seconds):  0.85" gives 0.85; without a match the field keeps its initial
    // value.
    if (std::regex_search(sound.report, m, std::regex(R"(Length \(seconds\):\s+([0-9.]+))"))) sound.seconds = std::stod(m[1]);
    if (std::regex_search(sound.report, m, std::regex(R"(RMS\s+amplitude:\s+([0-9.]+))"))) sound.rms = std::stod(m[1]);
    return sound;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check, for a condition that came true during the final sleep or a limit of zero.
    return condition();
}

} // namespace CardTest
