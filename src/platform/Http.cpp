#include "platform/Http.h"

#include "platform/SharedLibrary.h"

#include <curl/curl.h>

#include <memory>

namespace tessarel::platform {

namespace {

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    const std::atomic<bool>* cancel = nullptr;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t.body.size() + n > t.limit) return 0; // ends the transfer with a write error
    t.body.append(data, n);
    return n;
}

// Called by the library many times a second while the request runs; a
// non-zero result ends it.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<Transfer*>(user);
    return t.cancel && t.cancel->load() ? 1 : 0;
}

// The transfer library is loaded at the first request, not at start: it
// brings two dozen libraries of its own, and a session may never ask.
struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    void (*easy_cleanup)(CURL*);
};

// The loaded and initialised library; null when it cannot be loaded.
const Curl* curlLibrary() {
    static const Curl* loaded = []() -> const Curl* {
        void* library = openSharedLibrary("libcurl.so.4");
        if (!library) return nullptr;
        static Curl c{};
        if (!sharedSymbol(library, "curl_global_init", c.global_init) ||
            !sharedSymbol(library, "curl_easy_init", c.easy_init) ||
            !sharedSymbol(library, "curl_easy_setopt", c.easy_setopt) ||
            !sharedSymbol(library, "curl_easy_perform", c.easy_perform) ||
            !sharedSymbol(library, "curl_easy_cleanup", c.easy_cleanup))
            return nullptr;
        if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &c;
    }();
    return loaded;
}

} // namespace

std::optional<std::string> httpGet(const std::string& url, const HttpGetOptions& options,
                                   const std::atomic<bool>* cancel) {
    const Curl* lib = curlLibrary();
    if (!lib) return std::nullopt;
    const auto curl_easy_setopt = lib->easy_setopt;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(lib->easy_init(), lib->easy_cleanup);
    if (!curl) return std::nullopt;
    Transfer transfer;
    transfer.limit = options.maxBodyBytes;
    transfer.cancel = cancel;
    CURL* h = curl.get();
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count())) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count())) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    // The cookie engine stays off: no cookie is read, kept or sent.
    if (!ok || lib->easy_perform(h) != CURLE_OK) return std::nullopt;
    return std::move(transfer.body);
}

} // namespace tessarel::platform
