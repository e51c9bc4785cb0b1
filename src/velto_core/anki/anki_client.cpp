/*
 * Turns an AnkiConnect action into an HTTP post and its outcome into one AC_* code, so that
 * callers test a number instead of texts. A call is judged in three stages: the transfer, the
 * shape of the reply, then the error AnkiConnect itself reports; version builds on it and also
 * reads the bare reply of an old add-on. A Client holds nothing that changes between calls.
 */
#include "velto_core/anki/anki_client.h"

#include <algorithm>

#include "velto_core/anki/anki_connect.h"
#include "velto_core/maintenance/peer_json.h"
#include "velto_core/maintenance/transfer.h"
#include "velto_core/settings/settings_manager.h"

namespace AnkiBridge {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

std::string configuredUrl() {
    return Settings::SettingsManager::get().getString("anki.connect.url", "http://127.0.0.1:8765");
}

long configuredTimeoutMs() {
    // A setting below 100, such as 0, becomes 100 ms, and one above 600000 becomes ten minutes.
    return std::clamp(Settings::SettingsManager::get().getInt("anki.connect.timeout_ms", 5000), 100, 600000);
}

Reply Client::call(const std::string& action, const nlohmann::json& params, const std::atomic<bool>* cancel) const {
    Reply r;
    nlohmann::json request = {{"action", action}, {"version", 6}};
    if (!params.empty()) request["params"] = params;
    std::string body;
    const std::string failure = Update::postJson(m_url, request.dump(), m_timeoutMs, body, cancel);
    if (!failure.empty()) {
        // An HTTP status in the failure means that something did answer, hence AC_BAD_REPLY; a
        // failure of no known kind counts as not connected.
        r.code = startsWith(failure, "timeout:")     ? AC_TIMEOUT
                 : startsWith(failure, "cancelled:") ? AC_CANCELLED
                 : startsWith(failure, "refused:")   ? AC_NOT_CONNECTED
                 : failure.find("HTTP status") != std::string::npos ? AC_BAD_REPLY
                                                                    : AC_NOT_CONNECTED;
        r.error = failure;
        return r;
    }
    std::string unreadable;
    nlohmann::json reply = PeerJson::parse(body, &unreadable);
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("result") || !reply.contains("error")) {
        // Add-ons before version 6 answer without the {"result", "error"} envelope.
        r.code = reply.is_discarded() ? AC_BAD_REPLY : AC_OLD_VERSION;
        r.error = reply.is_discarded() ? "AnkiConnect's reply is " + unreadable + "."
                                       : "AnkiConnect is older than version 6.";
        // The bare reply goes along, as version reads an old add-on's number from it.
        if (!reply.is_discarded()) r.result = std::move(reply);
        return r;
    }
    if (!reply["error"].is_null()) {
        // The peer's text, never printed whole: only a short, escaped summary reaches a message.
        r.error = PeerJson::summary(reply["error"]);
        r.code = r.error.find("duplicate") != std::string::npos ? AC_DUPLICATE : AC_REFUSED;
        return r;
    }
    r.result = std::move(reply["result"]);
    return r;
}

int Client::version(std::string* error, const std::atomic<bool>* cancel) const {
    Reply r = call("version", nlohmann::json::object(), cancel);
    // A bare number is capped at 5, so that even a bare 6 stays below the version
    // ac_check_connection asks for; a bare reply that is no whole number gives 0.
    if (r.code == AC_OLD_VERSION) return r.result.is_number_integer() ? std::min(r.result.get<int>(), 5) : 0;
    if (r.code != AC_OK || !r.result.is_number_integer()) {
        if (error) *error = r.code == AC_OK ? "AnkiConnect gave no version number." : r.error;
        return -1;
    }
    return r.result.get<int>();
}

} // namespace AnkiBridge
