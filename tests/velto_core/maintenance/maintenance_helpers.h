#pragma once
// Temporary folders, file reading and a core configured to live in a temporary folder.
#include <filesystem>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace TestMaintenance {

std::filesystem::path tempDir(const std::string& tag);
std::string readFile(const std::string& path);
std::string sha256Of(const std::string& data);
// Points the core's settings file, databases and data folder into dir and loads empty settings.
void useFolder(const std::filesystem::path& dir);
std::string fixture(const std::string& name);
void gzipFile(const std::string& from, const std::string& to);

// One ustar member: name, type ('0' file, '5' folder, '2' link) and content.
struct Member {
    std::string name;
    char type = '0';
    std::string content;
};
// Lowers the file size limit of this process while it lives (SIGXFSZ ignored), so a write
// beyond it fails with EFBIG as a write to a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A whole ustar archive of the members, with its closing zero blocks.
std::string tarOf(const std::vector<Member>& members);

} // namespace TestMaintenance
