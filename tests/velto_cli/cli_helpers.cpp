/*
 * Gives each test a throwaway directory holding its own copy of the program, and runs that copy as
 * a child process with a fixed environment. A run goes through one spawn routine that sends the
 * child's output to two files under the root, and the waiting variants then read those files back
 * into a result. Since every run of a sandbox shares these files, runs of the same sandbox must
 * not overlap. Settings written here point at test fixtures through file URLs.
 */
#include "velto_cli/cli_helpers.h"

#include "support/program_copy.h"
#include "support/sanitizer_options.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace TestCli {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(VELTO_FIXTURES_DIR) + "/dict/" + name; }

Sandbox::Sandbox() {
    static int counter = 0;
    m_root = fs::temp_directory_path() / ("velto-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a directory of this name may remain from an earlier process that
    // ended without its destructor.
    fs::remove_all(m_root);
    fs::create_directories(m_root / "bin");
    fs::create_directories(m_root / "home");
    // The program away from the build folder's marker, so the folders follow the home folder.
    m_program = m_root / "bin" / "velto_cli";
    TestSupport::placeProgram(fs::path(VELTO_BIN_DIR) / "velto_cli", m_program);
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_root, ec);
}

std::vector<std::string> Sandbox::environment() const {
    // This list is the child's whole environment: a variable set in the test process reaches it
    // only if it is added here.
    std::vector<std::string> env = {"HOME=" + (m_root / "home").string(), "PATH=/usr/bin:/bin",
                                    "VELTO_DEPS_DIR=" + (m_root / "deps").string(), "LANG=C.UTF-8"};
    // A sanitized build's program gets the same sanitizer options (and suppressions) as the tests.
    for (auto& option : TestSupport::sanitizerOptions()) env.push_back(std::move(option));
    return env;
}

int Sandbox::start(const std::vector<std::string>& args, unsigned long long fileSizeLimit) const {
    std::vector<std::string> argv{m_program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers refer into argv's strings, so argv must stay unchanged until the spawn below.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    auto env = environment();
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (m_root / "stdout.txt").string(), err = (m_root / "stderr.txt").string();
    // O_TRUNC drops the previous run's output, so a caller must read it before the next start.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    // An ignored signal stays ignored across exec, so without this the child could inherit an
    // ignored SIGXFSZ.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The limit is inherited: it is set in this process only around the start.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    if (fileSizeLimit > 0) {
        rlimit limited = old;
        // Only the soft limit is lowered; the hard limit stays, which lets an unprivileged process
        // raise the soft one again afterwards.
        limited.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    pid_t pid = -1;
    posix_spawn(&pid, m_program.c_str(), &actions, &attributes, cargv.data(), cenv.data());
    if (fileSizeLimit > 0) ::setrlimit(RLIMIT_FSIZE, &old);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

Run Sandbox::run(const std::vector<std::string>& args) const { return runLimited(args, 0); }

Run Sandbox::runLimited(const std::vector<std::string>& args, unsigned long long fileSizeLimit) const {
    Run r;
    pid_t pid = start(args, fileSizeLimit);
    int status = 0;
    // The code stays -1 when the start fails or a signal ends the child, so a crash differs from
    // every real exit status (0 to 255).
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.out = slurp(m_root / "stdout.txt");
    r.err = slurp(m_root / "stderr.txt");
    return r;
}

std::string Sandbox::writeConfig(const std::string& name, const std::string& kanjidicSources) const {
    auto url = [](const std::string& files) {
        std::string out;
        std::istringstream in(files);
        // Splits at whitespace: "a.csv b.csv" gives two file URLs, each followed by a space, so
        // fixture names cannot contain spaces.
        for (std::string f; in >> f;) out += "file://" + fixture(f) + " ";
        return out;
    };
    const fs::path mecab = m_root / "mecab-src";
    fs::create_directories(mecab);
    // Each file's content is just its own name, so "dicrc" holds the text dicrc.
    for (const char* f : {"sys.dic", "matrix.bin", "char.bin", "unk.dic", "dicrc"}) std::ofstream(mecab / f) << f;
    std::string path = (m_root / name).string();
    std::ofstream cfg(path);
    cfg << "mecab:\n  dictionary_url: \"file://" << mecab.string() << "\"\n";
    cfg << "dictionaries:\n";
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"JLPT", "jlpt/n5.csv jlpt/n4.csv"},
        {"JMDICT", "edict_small.utf8 jmdict_antonyms_small.json"},
        {"TATOEBA", "tatoeba_small.tsv"},
        {"KANJIDICT", kanjidicSources},
        {"KANJI_VG", "kvg_small.tar.xz"},
        {"SYNONYMS", "synonyms_small.json"},
        {"UNIDIC", "ipadic/Verb.csv ipadic/Noun.csv accents_small.txt"},
    };
    // Tests search for this exact layout and for the file URLs to swap in other sources, so a
    // change of indentation or quoting breaks them.
    for (const auto& [dict, files] : sources) cfg << "  " << dict << ":\n    urls: \"" << url(files) << "\"\n";
    return path;
}

} // namespace TestCli
