// The LibreTranslate request and reply, and one transfer over libcurl.
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

#include "brisktrace/brisktrace.h"
#include "velto_app/watch/translation_worker.h"
#include "velto_core/maintenance/curl_library.h"
#include "velto_core/maintenance/peer_json.h"

namespace VeltoUI::Translation {

namespace {

struct Sink {
    std::string body;
    bool tooLarge = false;
};

// libcurl hands over the reply in pieces. The limit is checked before appending, so the body stays
// within it: 1,048,000 bytes held and 1,000 arriving exceed 1,048,576, and the piece is refused.
size_t collect(char* data, size_t size, size_t count, void* out) {
    auto* sink = static_cast<Sink*>(out);
    const size_t bytes = size * count;
    if (sink->body.size() + bytes > kMaxReplyBytes) {
        // Lets translate() tell an oversized reply from other failures.
        sink->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    sink->body.append(data, bytes);
    return bytes;
}

// A value other than zero makes libcurl abort the transfer.
int abortWhenCancelled(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(client)->load() ? 1 : 0;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

} // namespace

std::string requestBody(const std::string& text) {
    const nlohmann::json body = {{"q", text}, {"source", "ja"}, {"target", "en"}, {"format", "text"}};
    // By default dump() throws on invalid UTF-8; with `replace` a damaged line is still sent, with
    // replacement characters.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An error message is read at any status, a translation only at 2xx. Status 200 with an empty
// object reports the absent translatedText; 503 with a body that is no object gives "HTTP 503".
// The reply never comes back with both fields empty, which is kept for a failed transfer.
Reply parseReply(long status, const std::string& body) {
    Reply reply;
    const bool ok = status >= 200 && status <= 299;
    const nlohmann::json json = PeerJson::parse(body);
    if (json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_string()) reply.error = PeerJson::summary(*error);
        const auto text = json.find("translatedText");
        if (ok && text != json.end() && text->is_string()) reply.text = text->get<std::string>();
    }
    if (!reply.text.empty() || !reply.error.empty()) return reply;
    reply.error = ok ? "no translatedText in the reply" : "HTTP " + std::to_string(status);
    return reply;
}

// Blocks the calling thread for up to timeoutMs. An empty Reply means that the transfer failed and
// is shown as unreachable; a filled error is shown with its text.
Reply translate(const Translator& translator, const std::string& text, int timeoutMs, const std::atomic<bool>* cancel) {
    // Only web addresses: a file:, ftp: or other address is never opened for a subtitle.
    if (!startsWithNoCase(translator.endpoint, "http://") && !startsWithNoCase(translator.endpoint, "https://"))
        return {{}, "the address must start with http:// or https://"};
    std::string why;
    if (CurlLibrary::calls(&why) == nullptr) return {{}, why};
    CURL* curl = CurlLibrary::easyInit();
    if (curl == nullptr) return {};
    const std::string body = requestBody(text);
    curl_slist* headers = CurlLibrary::slistAppend(nullptr, "Content-Type: application/json");
    Sink sink;
    CurlLibrary::easySetopt(curl, CURLOPT_URL, translator.endpoint.c_str());
    CurlLibrary::easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    CurlLibrary::easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps the pointer and does not copy, so `body` must live until the transfer is over.
    // Setting it also makes the request a POST.
    CurlLibrary::easySetopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    CurlLibrary::easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    CurlLibrary::easySetopt(curl, CURLOPT_WRITEFUNCTION, collect);
    CurlLibrary::easySetopt(curl, CURLOPT_WRITEDATA, &sink);
    // Stops a reply whose announced length is too large before its body arrives; collect() catches
    // those that announce none.
    CurlLibrary::easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    CurlLibrary::easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    CurlLibrary::easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
    // threads.
    CurlLibrary::easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (cancel != nullptr) {
        CurlLibrary::easySetopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        CurlLibrary::easySetopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        // libcurl calls the progress function only when this is set to 0; without it `cancel`
        // would go unread.
        CurlLibrary::easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode code = CurlLibrary::easyPerform(curl);
    long status = 0;
    // The status has to be read before the handle is cleaned up, and the header list freed only
    // after the transfer has used it.
    CurlLibrary::easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    CurlLibrary::slistFreeAll(headers);
    CurlLibrary::easyCleanup(curl);
    // Must come before the general check: a refusal by collect() also ends with an error code and
    // would otherwise pass for an unreachable translator.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        BT_DEBUG("Strip: translator '{}' sent a reply over {} bytes\n", translator.name, kMaxReplyBytes);
        return {{}, "the reply is larger than " + std::to_string(kMaxReplyBytes / 1024) + " KiB"};
    }
    // A cancelled transfer ends here too, as do timeouts and failed connections.
    if (code != CURLE_OK) {
        BT_DEBUG("Strip: translator '{}' unreachable: {}\n", translator.name, CurlLibrary::easyStrerror(code));
        return {};
    }
    return parseReply(status, sink.body);
}

} // namespace VeltoUI::Translation
