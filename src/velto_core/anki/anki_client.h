#pragma once
// One AnkiConnect request: {"action", "version": 6, "params"} posted as JSON, the reply's
// "result" and "error" read back. Every request has a time limit and can be cancelled.
#include <atomic>
#include <string>

#include <nlohmann/json.hpp>

namespace AnkiBridge {

struct Reply {
    int code = 0;          // AC_OK or another AC_* result code
    std::string error;     // empty for AC_OK
    nlohmann::json result; // AnkiConnect's "result" on AC_OK
};

class Client {
public:
    Client(std::string url, long timeoutMs) : m_url(std::move(url)), m_timeoutMs(timeoutMs) {}
    Reply call(const std::string& action, const nlohmann::json& params = nlohmann::json::object(),
               const std::atomic<bool>* cancel = nullptr) const;
    // AnkiConnect's version: the "version" action's number; 0 when an older add-on answered
    // without the version-6 envelope; -1 when nothing usable answered.
    int version(std::string* error = nullptr, const std::atomic<bool>* cancel = nullptr) const;
    const std::string& url() const { return m_url; }

private:
    std::string m_url;
    long m_timeoutMs;
};

// The address and time limit from the settings ("anki.connect.url", "anki.connect.timeout_ms").
std::string configuredUrl();
long configuredTimeoutMs();

} // namespace AnkiBridge
