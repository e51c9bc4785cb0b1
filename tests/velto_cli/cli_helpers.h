#pragma once
// Runs a private copy of velto_cli whose folders all lie in a temporary home.
#include <filesystem>
#include <string>
#include <vector>

namespace TestCli {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Run {
    int code = -1;
    std::string out;
    std::string err;
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Run run(const std::vector<std::string>& args) const;
    // Starts the program without waiting; returns its process id. With fileSizeLimit, the
    // program may write no file larger than that (the limit a shell's ulimit -f sets), and
    // SIGXFSZ has its default action in it, whatever this test program does with it.
    int start(const std::vector<std::string>& args, unsigned long long fileSizeLimit = 0) const;
    Run runLimited(const std::vector<std::string>& args, unsigned long long fileSizeLimit) const;
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path dataDir() const { return m_root / "home" / ".local" / "share" / "Veltoscope"; }
    std::filesystem::path mainDatabase() const { return dataDir() / "db" / "corpus.db3"; }
    // Writes a settings file whose dictionary sources are the test fixtures, with the given
    // fixture list for KANJIDICT; returns its path.
    std::string writeConfig(const std::string& name, const std::string& kanjidicSources) const;

private:
    std::vector<std::string> environment() const;
    std::filesystem::path m_root;
    std::filesystem::path m_program;
};

std::string fixture(const std::string& name);

} // namespace TestCli
