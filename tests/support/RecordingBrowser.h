#pragma once
// A browser that keeps the addresses it was asked to open.
#include "platform/Browser.h"

#include <string>
#include <vector>

namespace tessarel::test {

class RecordingBrowser : public platform::UrlOpener {
public:
    std::vector<std::string> opened;
    void openUrl(const std::string& url) override { opened.push_back(url); }
};

} // namespace tessarel::test
