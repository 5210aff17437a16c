/*
 * Filters everything written to std::cerr through shell::printable while a PrintableStderr object
 * lives. Its PrintableBuffer holds written text and emits it at each newline or sync, keeping back
 * a trailing incomplete UTF-8 sequence, so a character split across writes is never filtered in
 * halves. The destructor emits whatever is left. rawStderr gives a stream on the unfiltered buffer
 * the constructor saved.
 */
#include "PrintableStream.h"

#include "shell/Text.h"

#include <iostream>

namespace tessarel::cli {

namespace {
// Set only while a PrintableStderr is installed, so rawStderr can bypass the filter.
std::streambuf* rawBuffer = nullptr;

// Bytes at the end of `s` that start a UTF-8 sequence not yet complete.
std::size_t unfinishedTail(const std::string& s) {
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto b = static_cast<unsigned char>(s[s.size() - back]);
        if ((b & 0xC0) == 0x80) continue; // a continuation byte: look further back
        // Held bytes ending in E2 82: back 1 is a continuation byte, back 2 is E2 needing 3 bytes,
        // so 2 are kept; ending in E2 82 AC, need 3 equals back 3, so nothing is kept.
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}
} // namespace

PrintableBuffer::~PrintableBuffer() {
    std::lock_guard lock(mutex_);
    emit(true);
}

void PrintableBuffer::emit(bool all) {
    // At destruction all is true, so even an incomplete trailing sequence is written.
    const std::size_t keep = all ? 0 : unfinishedTail(held_);
    const std::string out = shell::printable(std::string_view(held_).substr(0, held_.size() - keep));
    target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
    held_.erase(0, held_.size() - keep);
}

PrintableBuffer::int_type PrintableBuffer::overflow(int_type ch) {
    // End-of-file carries no character: nothing is stored and success is reported.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    std::lock_guard lock(mutex_);
    held_ += traits_type::to_char_type(ch);
    if (ch == '\n') emit(false);
    return ch;
}

std::streamsize PrintableBuffer::xsputn(const char* s, std::streamsize n) {
    std::lock_guard lock(mutex_);
    held_.append(s, static_cast<std::size_t>(n));
    // Without a newline the text is only held, so a line written in pieces is filtered whole.
    if (held_.find('\n') != std::string::npos) emit(false);
    return n;
}

int PrintableBuffer::sync() {
    std::lock_guard lock(mutex_);
    emit(false);
    // The filtered text is written first, then the target is flushed.
    return target_->pubsync();
}

PrintableStderr::PrintableStderr() : original_(std::cerr.rdbuf()), buffer_(original_) {
    rawBuffer = original_;
    std::cerr.rdbuf(&buffer_);
}

PrintableStderr::~PrintableStderr() {
    // The flush passes held text through the filter before the unfiltered buffer is restored.
    std::cerr.flush();
    std::cerr.rdbuf(original_);
    rawBuffer = nullptr;
}

std::ostream& rawStderr() {
    static std::ostream raw(nullptr);
    // Rebound on each call, so it follows whether the filter is installed at that moment.
    raw.rdbuf(rawBuffer ? rawBuffer : std::cerr.rdbuf());
    return raw;
}

} // namespace tessarel::cli
