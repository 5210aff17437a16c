#pragma once
// One HTTP GET request.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tessarel::platform {

struct HttpGetOptions {
    std::chrono::milliseconds connectTimeout{5000}; // to establish the connection
    std::chrono::milliseconds totalTimeout{10000};  // for the whole request
    std::size_t maxBodyBytes = 64 * 1024;           // a longer body fails the request
};

// Sends one HTTP/1.0 GET to `url` (http or https only; certificates and host
// names verified; no cookies; redirects not followed) and returns the body.
// Empty when the request fails in any way: no connection, a time-out, an
// HTTP error status, a body over the limit, or `cancel` becoming true.
std::optional<std::string> httpGet(const std::string& url, const HttpGetOptions& options = {},
                                   const std::atomic<bool>* cancel = nullptr);

} // namespace tessarel::platform
