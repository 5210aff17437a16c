#pragma once
#include <string>

namespace tessarel::platform {

// Opens an address in the user's default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const std::string& url) = 0;
};

} // namespace tessarel::platform
