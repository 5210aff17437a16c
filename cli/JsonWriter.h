#pragma once
// A JSON text written as it goes, in the layout of nlohmann-json's dump():
// compact (indent < 0), or each member and element on a line of its own,
// indented by `indent` spaces per level, empty objects and arrays as {} and [].
// Strings are escaped as dump() escapes them (UTF-8 kept as it is; quote,
// backslash and control characters escaped); a string that is not valid UTF-8
// throws std::invalid_argument, as dump() refuses it too.
//
// Members appear in the order they are written.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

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
        char* const start = room(keyRoom(N));
        size_ += static_cast<std::size_t>(keyAt(start, name) - start);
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
    // Key and value are written in one piece: a number, a flag, or a text
    // that needs no escaping goes straight after the name.
    template <std::size_t N, typename T>
    void plainMember(const char (&name)[N], const T& v) {
        char* const start = room(keyRoom(N) + valueRoom(v));
        const bool wasEmpty = empty_[depth_];
        char* o = keyAt(start, name);
        if constexpr (std::is_integral_v<T>) {
            o = plainValueAt(o, v);
        } else if (!(o = plainTextAt(o, v))) { // the text needs escaping
            empty_[depth_] = wasEmpty;
            plainKey(name);
            value(std::string_view(v));
            return;
        }
        size_ += static_cast<std::size_t>(o - start);
    }

    class MemberRun;
    // An object whose members `f` writes: f(m) calls m.plainMember(...) for
    // each member, m being this writer or, when compact, a MemberRun on it.
    template <class F>
    void plainObject(F&& f);

    // Adds raw text (a line end after the document, say).
    void raw(std::string_view text);

    // The text not yet written to the sink.
    std::string_view text() const { return {buf_.get(), size_}; }
    void flush();

private:
    static constexpr int Max_Depth = 64;
    static constexpr char Blanks[17] = "                ";

    // Room for a number or flag (24), or for a text and its quotes.
    template <typename T>
    static std::size_t valueRoom(const T& v) {
        if constexpr (std::is_integral_v<T>) return 24;
        else return std::string_view(v).size() + 2;
    }
    // A number or flag at o; returns where it ends.
    template <typename T>
    static char* plainValueAt(char* o, T v) {
        if constexpr (std::is_same_v<T, bool>) {
            std::memcpy(o, v ? "true " : "false", 5);
            return o + (v ? 4 : 5);
        } else if constexpr (std::is_signed_v<T>) {
            if (v >= 0) return decimalAt(o, static_cast<std::uint64_t>(v));
            *o = '-';
            return decimalAt(o + 1, 0 - static_cast<std::uint64_t>(v));
        } else {
            return decimalAt(o, static_cast<std::uint64_t>(v));
        }
    }
    // The text s in quotes at o, with room for valueRoom(s) bytes, when every
    // byte of it is printable ASCII other than quote and backslash; returns
    // where it ends, or nullptr (and the room holds no meaning) when the text
    // needs escaping. Eight bytes are checked and copied at a time.
    static char* plainTextAt(char* o, std::string_view s) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const auto zeroIn = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
        *o++ = '"';
        const char* p = s.data();
        const char* const end = p + s.size();
        for (; end - p >= 8; p += 8, o += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & highs) | zeroIn(w & 0xE0E0E0E0E0E0E0E0ULL) | zeroIn(w ^ (ones * '"')) | zeroIn(w ^ (ones * '\\')))
                return nullptr;
            std::memcpy(o, &w, 8);
        }
        bool plain = true;
        for (; p < end; ++p) {
            plain &= PlainBytes[static_cast<unsigned char>(*p)];
            *o++ = *p;
        }
        *o++ = '"';
        return plain ? o : nullptr;
    }
    static constexpr std::array<bool, 256> PlainBytes = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
        return t;
    }();

    // The digits of n at o (room for 20); returns where they end. Most
    // numbers of the output have one or two digits.
    static char* decimalAt(char* o, std::uint64_t n) {
        if (n < 10) {
            *o = static_cast<char>('0' + n);
            return o + 1;
        }
        if (n < 100) {
            std::memcpy(o, DigitPairs + 2 * n, 2);
            return o + 2;
        }
        return std::to_chars(o, o + 20, n).ptr;
    }
    static constexpr char DigitPairs[201] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

    // Room for a key of a name of N - 1 bytes, with its comma, line end and
    // indentation (and 16 bytes of overshoot of the copied blanks).
    std::size_t keyRoom(std::size_t n) const {
        return (indent_ >= 0 ? static_cast<std::size_t>(depth_ * indent_) : 0) + n + 24;
    }
    // Writes the comma, line end, indentation and quoted name with its colon
    // at o; returns where they end. The blanks are copied 16 at a time.
    template <std::size_t N>
    char* keyAt(char* o, const char (&name)[N]) {
        if (!empty_[depth_]) *o++ = ',';
        empty_[depth_] = false;
        *o = '"';
        if (indent_ < 0) {
            std::memcpy(o + 1, name, N - 1); // a copy of fixed size
            std::memcpy(o + N, "\":", 2);
            return o + N + 2;
        }
        const std::size_t blanks = static_cast<std::size_t>(depth_ * indent_);
        *o++ = '\n';
        for (std::size_t done = 0; done < blanks; done += 16) std::memcpy(o + done, Blanks, 16);
        o += blanks;
        *o++ = '"';
        std::memcpy(o, name, N - 1);
        o += N - 1;
        std::memcpy(o, "\": ", 3);
        return o + 3;
    }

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

// The members of the open object of a compact writer, written through a
// cursor of its own (the writer's state is read once, not for every member);
// the writer takes the text back at the run's end. Only plainMember is
// written through a run.
class JsonWriter::MemberRun {
public:
    explicit MemberRun(JsonWriter& w) : w_(w), comma_(!w.empty_[w.depth_]) { take(); }
    ~MemberRun() { give(); }
    MemberRun(const MemberRun&) = delete;
    MemberRun& operator=(const MemberRun&) = delete;

    template <std::size_t N, typename T>
    void plainMember(const char (&name)[N], const T& v) {
        const std::size_t n = N + 3 + valueRoom(v); // comma, quotes and colon, value
        if (static_cast<std::size_t>(end_ - o_) < n) {
            give();
            w_.room(n);
            take();
        }
        char* o = o_;
        *o = ',';
        o += comma_;
        *o = '"';
        std::memcpy(o + 1, name, N - 1); // a copy of fixed size
        std::memcpy(o + N, "\":", 2);
        o += N + 2;
        if constexpr (std::is_integral_v<T>) {
            o = plainValueAt(o, v);
        } else if (!(o = plainTextAt(o, v))) { // the writer escapes it
            give();
            w_.plainMember(name, v);
            take();
            comma_ = true;
            return;
        }
        o_ = o;
        comma_ = true;
    }

private:
    void take() {
        o_ = w_.buf_.get() + w_.size_;
        end_ = w_.buf_.get() + w_.capacity_;
    }
    void give() {
        w_.size_ = static_cast<std::size_t>(o_ - w_.buf_.get());
        if (comma_) w_.empty_[w_.depth_] = false;
    }

    JsonWriter& w_;
    bool comma_;
    char* o_ = nullptr;
    char* end_ = nullptr;
};

template <class F>
void JsonWriter::plainObject(F&& f) {
    beginObject();
    if (indent_ < 0) {
        MemberRun run(*this);
        f(run);
    } else {
        f(*this);
    }
    endObject();
}

} // namespace tessarel::cli
