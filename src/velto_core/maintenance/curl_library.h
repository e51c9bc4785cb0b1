#pragma once
// libcurl, opened the first time a transfer needs it rather than when the program starts: with
// the libraries it brings (TLS, Kerberos, LDAP, SSH...) it was most of the start-up time of a
// console command that never touches the network. The calls keep libcurl's own names and
// meaning; only the few this program makes are offered.
#include <string>

#include <curl/curl.h>

namespace CurlLibrary {

struct Calls {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
};

// The library's calls, opened and initialised (curl_global_init) once per process on the first
// call; null when it cannot be opened, with the reason in `why`. Any thread.
const Calls* calls(std::string* why = nullptr);

// libcurl's calls under their own names, for code that made sure calls() is not null first.
inline CURL* easyInit() { return calls()->easyInit(); }
template <typename T>
CURLcode easySetopt(CURL* handle, CURLoption option, T value) {
    return calls()->easySetopt(handle, option, value);
}
inline CURLcode easyPerform(CURL* handle) { return calls()->easyPerform(handle); }
template <typename T>
CURLcode easyGetinfo(CURL* handle, CURLINFO info, T* into) {
    return calls()->easyGetinfo(handle, info, into);
}
inline void easyCleanup(CURL* handle) { calls()->easyCleanup(handle); }
inline const char* easyStrerror(CURLcode code) { return calls()->easyStrerror(code); }
inline curl_slist* slistAppend(curl_slist* list, const char* text) { return calls()->slistAppend(list, text); }
inline void slistFreeAll(curl_slist* list) { calls()->slistFreeAll(list); }

} // namespace CurlLibrary
