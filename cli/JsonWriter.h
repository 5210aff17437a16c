#pragma once
// A JSON text written as it goes, in the layout of nlohmann-json's dump():
// compact (indent < 0), or each member and element on a line of its own,
// indented by `indent` spaces per level, empty objects and arrays as {} and [].
// Strings are escaped as dump() escapes them (UTF-8 kept as it is; quote,
// backslash and control characters escaped); a string that is not valid UTF-8
// throws std::invalid_argument, as dump() refuses it too.
//
// Members appear in the order they are written.
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tessarel::cli {

class JsonWriter {
public:
    // Writes to `sink` in pieces of about 64 KiB and at flush(); without a
    // sink the text stays in text().
    explicit JsonWriter(int indent = -1, std::ostream* sink = nullptr);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object.
    JsonWriter& key(std::string_view name);
    // The same for a name that needs no escaping (letters, digits, "_"):
    // written as it is.
    JsonWriter& plainKey(std::string_view name);
    template <std::size_t N>
    JsonWriter& plainKey(const char (&name)[N]) {
        // Comma, line end, indentation and name in one piece; the blanks are
        // copied 16 at a time (the room asked for covers the overshoot).
        const std::size_t blanks = indent_ >= 0 ? static_cast<std::size_t>(depth_ * indent_) : 0;
        char* const start = room(blanks + N + 24);
        char* o = start;
        if (!empty_[depth_]) *o++ = ',';
        if (indent_ >= 0) {
            *o++ = '\n';
            for (std::size_t done = 0; done < blanks; done += 16) std::memcpy(o + done, Blanks, 16);
            o += blanks;
        }
        *o++ = '"';
        std::memcpy(o, name, N - 1); // a copy of fixed size
        o += N - 1;
        std::memcpy(o, indent_ >= 0 ? "\": " : "\":", 3);
        o += indent_ >= 0 ? 3 : 2;
        size_ += static_cast<std::size_t>(o - start);
        empty_[depth_] = false;
        afterKey_ = true;
        return *this;
    }

    void value(std::string_view s);
    void value(const char* s) { value(std::string_view(s)); }
    void value(bool b);
    void value(std::int64_t n);
    void value(std::uint64_t n);
    void value(std::int32_t n) { value(static_cast<std::int64_t>(n)); }
    void value(std::uint32_t n) { value(static_cast<std::uint64_t>(n)); }
    void value(std::int16_t n) { value(static_cast<std::int64_t>(n)); }
    void value(std::uint16_t n) { value(static_cast<std::uint64_t>(n)); }
    void value(std::int8_t n) { value(static_cast<std::int64_t>(n)); }
    void value(std::uint8_t n) { value(static_cast<std::uint64_t>(n)); }
    void null();

    // A member: key and value; `plainMember` for a name that needs no escaping.
    template <typename T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }
    template <std::size_t N, typename T>
    void plainMember(const char (&name)[N], const T& v) {
        plainKey(name);
        value(v);
    }

    // Adds raw text (a line end after the document, say).
    void raw(std::string_view text);

    // The text not yet written to the sink.
    std::string_view text() const { return {buf_.get(), size_}; }
    void flush();

private:
    static constexpr int Max_Depth = 64;
    static constexpr char Blanks[17] = "                ";

    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newLine(int depth);
    void beforeKey();
    void escaped(std::string_view s);
    void spill();

    // Room for n more bytes; returns where they go.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return buf_.get() + size_;
    }
    void grow(std::size_t n);
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }

    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::ostream* sink_;
    int indent_;
    int depth_ = 0;
    bool empty_[Max_Depth + 1] = {}; // per open level: nothing in it yet
    bool afterKey_ = false;
};

} // namespace tessarel::cli
