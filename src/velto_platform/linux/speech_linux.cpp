/*
 * Speaks text by running outside programs: one writes a temporary WAV file, another plays it. A
 * single Engine, guarded by its mutex, holds the back ends found, the chosen voice and the worker
 * thread of the running utterance. speak() raises the generation, signals the running child and
 * joins the old worker before it starts a new one; stop() only raises the generation and signals.
 * The worker compares its own generation with the engine's to learn whether it is still wanted. A
 * failure is kept as a code until takeProblem() collects it.
 */
#include "velto_platform/linux/speech_linux.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/refusal.h"
#include "velto_platform/linux/child_process_linux.h"
#include "velto_platform/linux/runtime_folder_linux.h"

namespace Velto::Platform::Speech {
namespace Linux {

namespace fs = std::filesystem;

// Fields for things not found stay empty, and Backends::japanese() and any() judge by that. The
// first dictionary folder holding sys.dic wins, so the order of the candidates matters; voices are
// gathered from every root.
Backends findBackends(const char* path, const std::vector<fs::path>& dictionaryCandidates,
                      const std::vector<fs::path>& voiceRoots) {
    Backends backends;
    backends.openJtalk = ChildProcess::findProgram("open_jtalk", path);
    backends.espeak = ChildProcess::findProgram("espeak-ng", path);
    backends.player = ChildProcess::findProgram("paplay", path);
    if (backends.player.empty()) backends.player = ChildProcess::findProgram("aplay", path);
    std::error_code ec;
    for (const auto& folder : dictionaryCandidates) {
        if (fs::is_regular_file(folder / "sys.dic", ec)) {
            backends.dictionary = folder;
            break;
        }
    }
    for (const auto& root : voiceRoots) {
        fs::recursive_directory_iterator it(root, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Entries directly in the root have depth 0. A folder at depth 2 is still entered and
            // one at depth 3 is not, so root/a/b/c/x.htsvoice is found but root/a/b/c/d/x.htsvoice
            // is not.
            if (it.depth() > 2) it.disable_recursion_pending();
            if (it->path().extension() == ".htsvoice" && fs::is_regular_file(it->path(), ec))
                backends.htsVoices.push_back(it->path());
        }
        ec.clear();
    }
    // Directory order is unspecified. Sorting keeps the list stable between runs, and with it the
    // default voice, since speak() takes the first Open JTalk voice.
    std::sort(backends.htsVoices.begin(), backends.htsVoices.end());
    return backends;
}

Backends installed() {
    return findBackends(nullptr,
                        {"/var/lib/mecab/dic/open-jtalk/naist-jdic", "/usr/share/open_jtalk/dic",
                         "/usr/local/share/open_jtalk/dic"},
                        {"/usr/share/hts-voice", "/usr/local/share/hts-voice"});
}

std::vector<Voice> parseEspeakVoices(const std::string& listing) {
    std::vector<Voice> voices;
    std::istringstream lines(listing);
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {   // "Pty Language Age/Gender VoiceName File Other Languages"
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string priority, language, ageGender, name, file;
        // Reads the first five columns, split at white space; a row with fewer is skipped and
        // further columns are ignored.
        if (!(fields >> priority >> language >> ageGender >> name >> file)) continue;
        // Keeps the part before the region, in lower case: "en-GB" becomes "en", and a language
        // without a separator stays whole. speak() compares this value with "en" when it picks a
        // default.
        std::string base = language.substr(0, language.find_first_of("-_"));
        std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
        if (base == "ja") continue;
        Voice voice;
        voice.info.name = name;
        voice.info.language = base;
        voice.id = file;
        voices.push_back(std::move(voice));
    }
    return voices;
}

// Japanese voices come first and are listed only when program, dictionary and voice file are all
// present. espeak-ng is run anew on each call; if that run fails, its voices are simply left out.
std::vector<Voice> listVoices(const Backends& backends) {
    std::vector<Voice> voices;
    if (backends.japanese()) {
        for (const auto& file : backends.htsVoices) {
            Voice voice;
            voice.info.name = file.stem().string();
            voice.info.language = "ja";
            voice.openJtalk = true;
            voice.id = file.string();
            voices.push_back(std::move(voice));
        }
    }
    if (!backends.espeak.empty()) {
        ChildProcess::Options options;
        options.captureOutput = true;
        const auto result = ChildProcess::run({backends.espeak, "--voices"}, options);
        if (result.exited && result.exitCode == 0)
            for (auto& voice : parseEspeakVoices(result.output)) voices.push_back(std::move(voice));
    }
    return voices;
}

// With espeak-ng alone the service still counts as Ready, yet a code is returned here because
// Japanese cannot be read.
std::string reasonFor(const Backends& backends) {
    if (!backends.any()) return std::string(Refusal::kNoSpeechService);
    if (!backends.japanese()) return std::string(Refusal::kNoJapaneseVoice);
    return {};
}

namespace {

// Runs the synthesizer for one voice and hands onStart on to the child process, which lets utter()
// cut it off. An Open JTalk voice must come from these same back ends, as its program and
// dictionary are not checked again here.
bool synthesizeTracked(const Backends& backends, const Voice& voice, const std::string& text, const fs::path& wavPath,
                       const std::function<void(pid_t)>& onStart) {
    ChildProcess::Options options;
    // The text travels as input, not as an argument, so a text that begins with a dash cannot be
    // taken for an option.
    options.input = text + "\n";
    options.onStart = onStart;
    std::vector<std::string> argv;
    if (voice.openJtalk) {
        argv = {backends.openJtalk, "-x", backends.dictionary.string(), "-m", voice.id, "-ow", wavPath.string()};
    } else if (!backends.espeak.empty()) {
        argv = {backends.espeak, "-v", voice.id, "-w", wavPath.string(), "--stdin"};
    } else {
        return false;
    }
    const auto result = ChildProcess::run(argv, options);
    std::error_code ec;
    // A plain PCM WAV header takes 44 bytes, so a file of exactly 44 holds no sound and counts as
    // failed. When file_size fails it returns the largest possible value, which would pass the
    // size test; the check of ec after it catches that.
    return result.exited && result.exitCode == 0 && fs::file_size(wavPath, ec) > 44 && !ec;
}

} // namespace

bool synthesize(const Backends& backends, const Voice& voice, const std::string& text, const fs::path& wavPath) {
    return synthesizeTracked(backends, voice, text, wavPath, {});
}

} // namespace Linux

namespace {

using Linux::Backends;
using Linux::Voice;

// One per process: the back ends are looked up once, like a voice object made on first need.
struct Engine {
    std::mutex mutex;
    // Set before the first lookup and never cleared: a program installed later is noticed only
    // after a restart.
    bool attempted = false;
    Backends backends;
    std::optional<Voice> current;
    // Number of the newest request. speak(), stop() and the destructor raise it, which makes any
    // older utterance unwanted.
    std::uint64_t generation = 0;
    // The process to signal when the utterance is cut off; -1 when none is registered.
    pid_t child = -1;
    std::thread worker;
    std::string problem;   // why the last utterance was not heard; taken by takeProblem

    // The worker is moved out and joined after the lock is released, because it needs the mutex to
    // finish. Destroying a thread that is still joinable would terminate the program.
    ~Engine() {
        std::thread last;
        {
            std::lock_guard lock(mutex);
            ++generation;
            if (child > 0) ::kill(child, SIGTERM);
            last = std::move(worker);
        }
        if (last.joinable()) last.join();
    }
};

Engine& engine() {
    static Engine instance;
    return instance;
}

// Under the engine's mutex.
bool ensure(Engine& e) {
    if (!e.attempted) {
        e.attempted = true;
        e.backends = Linux::installed();
    }
    return e.backends.any();
}

// Runs one utterance; quits early once a newer one (or stop) has taken over.
void utter(std::uint64_t generation, Backends backends, Voice voice, std::string text) {
    Engine& e = engine();
    // Registers a started child. If stop() or speak() ran before the pid was stored here, they had
    // nothing to signal, so the outdated child is ended at this point instead.
    auto track = [&e, generation](pid_t pid) {
        std::lock_guard lock(e.mutex);
        if (e.generation != generation) ::kill(pid, SIGTERM);
        else e.child = pid;
    };
    // Called after a child has ended: forgets its pid, which the system may give to another
    // process, and tells whether this utterance is still the newest.
    auto current = [&e, generation] {
        std::lock_guard lock(e.mutex);
        e.child = -1;
        return e.generation == generation;
    };
    std::string wav = (RuntimeFolder::get() / "velto-speech-XXXXXX.wav").string();
    // The 4 is the length of ".wav": the six X before that suffix are replaced in place, so wav
    // then holds the real name.
    const int fd = ::mkstemps(wav.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    // Only the utterance still wanted reports a problem: one cut off by a newer one or by stop
    // ended as it should.
    auto report = [&e, generation](const char* problem, const std::string& detail) {
        std::lock_guard lock(e.mutex);
        if (e.generation != generation) return;
        e.problem = problem;
        BT_WARN("Speech: {}\n", detail);
    };
    const bool made = Linux::synthesizeTracked(backends, voice, text, wav, track);
    if (!made) {
        report("not-made", "the voice could not be made (" + std::string(voice.openJtalk ? "Open JTalk" : "espeak-ng") + ")");
    } else if (current()) {
        ChildProcess::Result played;
        std::string program;
        if (!backends.player.empty()) {
            ChildProcess::Options options;
            options.onStart = track;
            program = backends.player;
            played = ChildProcess::run({backends.player, wav}, options);
        } else if (!voice.openJtalk) {
            // espeak-ng can play by itself.
            ChildProcess::Options options;
            // Without a player the WAV file goes unused here; espeak-ng speaks the text a second
            // time, straight to the sound device.
            options.input = text;
            options.onStart = track;
            program = backends.espeak;
            played = ChildProcess::run({backends.espeak, "-v", voice.id, "--stdin"}, options);
        } else {
            report("no-player", "no audio player (paplay or aplay) to play the voice");
        }
        const bool stillWanted = current();
        // An empty program means that no player was run, and that case has already been reported.
        if (!program.empty() && stillWanted && !(played.exited && played.exitCode == 0))
            report("not-played", std::filesystem::path(program).filename().string() + " could not play the voice (" +
                                     (played.started ? "exit code " + std::to_string(played.exitCode) : std::string("not started")) +
                                     "); is there a sound device?");
    }
    std::error_code ec;
    std::filesystem::remove(wav, ec);
}

} // namespace

std::vector<VoiceInfo> voices() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    if (!ensure(e)) return {};
    std::vector<VoiceInfo> out;
    for (auto& voice : Linux::listVoices(e.backends)) out.push_back(std::move(voice.info));
    return out;
}

// Returns true once the request is accepted; whether it was heard shows later through
// takeProblem().
bool speak(const std::string& text, const std::string& voiceName) {
    if (text.empty()) return false;
    Engine& e = engine();
    std::thread previous;
    std::uint64_t generation = 0;
    Voice voice;
    {
        std::lock_guard lock(e.mutex);
        if (!ensure(e)) return false;
        const auto all = Linux::listVoices(e.backends);
        // A known name changes the current voice for later calls too. An unknown name keeps the
        // voice used before, or leads to the default choice when there is none yet.
        for (const auto& v : all) {
            if (v.info.name == voiceName) {
                e.current = v;
                break;
            }
        }
        if (!e.current) {   // the default voice: Japanese first, then English, then any
            auto pick = [&all](auto predicate) -> std::optional<Voice> {
                for (const auto& v : all)
                    if (predicate(v)) return v;
                return std::nullopt;
            };
            e.current = pick([](const Voice& v) { return v.openJtalk; });
            if (!e.current) e.current = pick([](const Voice& v) { return v.info.language == "en"; });
            if (!e.current) e.current = pick([](const Voice&) { return true; });
        }
        if (!e.current) return false;
        voice = *e.current;
        generation = ++e.generation;   // purge: whatever is being said is cut off
        if (e.child > 0) ::kill(e.child, SIGTERM);
        // Taken out in the same locked step that raises the generation, so e.worker is empty when
        // this call assigns the new thread. Assigning over a joinable thread would terminate the
        // program.
        previous = std::move(e.worker);
    }
    // Joined without the lock, since the old worker takes the mutex in its last steps.
    if (previous.joinable()) previous.join();
    std::lock_guard lock(e.mutex);
    if (e.generation != generation) return true;   // a newer call already took over
    e.worker = std::thread(utter, generation, e.backends, voice, text);
    return true;
}

// Does not wait for the worker; the next speak() or the destructor joins it. Before the first
// lookup there can be no utterance to cut off.
void stop() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    if (!e.attempted) return;
    ++e.generation;
    if (e.child > 0) ::kill(e.child, SIGTERM);
}

ServiceState state() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    return ensure(e) ? ServiceState::Ready : ServiceState::Unavailable;
}

std::string reason() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    ensure(e);
    return Linux::reasonFor(e.backends);
}

// Reading clears the code, so one failure is handed out once. An empty string means there is
// nothing to report.
std::string takeProblem() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    return std::exchange(e.problem, std::string());
}

// Open JTalk is named whenever it is complete, even if espeak-ng is there as well.
std::int32_t backend() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    if (!ensure(e)) return kSpeechNone;
    return e.backends.japanese() ? kSpeechOpenJtalk : kSpeechEspeak;
}

} // namespace Velto::Platform::Speech
