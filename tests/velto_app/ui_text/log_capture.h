#pragma once
// Captures what brisktrace writes while the object lives.
#include <memory>
#include <sstream>
#include <string>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Everything logged so far.
    std::string text();
    // How often the text occurs in the log.
    int count(const std::string& needle);

private:
    std::shared_ptr<std::ostringstream> m_stream;
};
