#pragma once
// Messages of tessarel-cli repeat values of project files, images and
// datagrams. Everything written to std::cerr passes through
// shell::printable, so such a value cannot send control sequences to the
// terminal; the scan's own progress bar writes its carriage returns to the
// terminal directly through rawStderr().
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace tessarel::cli {

// A stream buffer that collects text and writes it to `target` through
// shell::printable, line by line (and whatever is held at a flush). Threads
// may write at once (a scan's progress from the engine's thread beside the
// main thread's messages), as they may to std::cerr: every call holds a lock.
class PrintableBuffer : public std::streambuf {
public:
    explicit PrintableBuffer(std::streambuf* target) : target_(target) {}
    ~PrintableBuffer() override;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Writes the held text up to its last complete character.
    void emit(bool all);
    std::mutex mutex_;
    std::streambuf* target_;
    std::string held_;
};

// Puts the filter in front of std::cerr for the lifetime of the object.
class PrintableStderr {
public:
    PrintableStderr();
    ~PrintableStderr();
    PrintableStderr(const PrintableStderr&) = delete;
    PrintableStderr& operator=(const PrintableStderr&) = delete;

private:
    std::streambuf* original_;
    PrintableBuffer buffer_;
};

// The terminal behind std::cerr, unfiltered: for the program's own control
// characters (a progress bar's carriage return), never for a value.
std::ostream& rawStderr();

} // namespace tessarel::cli
