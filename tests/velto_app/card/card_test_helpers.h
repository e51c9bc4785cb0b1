#pragma once
// A PATH of the test's own for the speech service: Open JTalk (when wanted) and espeak-ng from
// the machine, and an audio player that keeps what it was given to play and notes when it was
// started and stopped.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace CardTest {

class SpeechSandbox {
public:
    // Points PATH at a fresh folder; with `japanese` false the folder has no Open JTalk.
    explicit SpeechSandbox(bool japanese);
    ~SpeechSandbox();
    SpeechSandbox(const SpeechSandbox&) = delete;
    SpeechSandbox& operator=(const SpeechSandbox&) = delete;

    // The player runs started so far, by process id, in order.
    std::vector<std::string> started() const;
    bool stopped(const std::string& pid) const;
    std::filesystem::path played(const std::string& pid) const;
    std::string playerLog() const;

private:
    std::filesystem::path m_dir;
    std::string m_oldPath;
};

// What sox measures of a sound file.
struct Sound {
    double seconds = 0;
    double rms = 0;
    std::string report;
};
Sound measure(const std::filesystem::path& file);

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace CardTest
