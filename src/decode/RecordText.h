#pragma once
// Text field of a decoded record.
//
// Most texts of a record are fixed texts of the decoder's tables ("Istantaneous
// value", "Volume m3", "32 Bit Integer"): such a text is referred to, not
// copied. A text of the record's own ("$04", a value, a date) is kept inside
// the object when it has at most Inline_Capacity bytes; only a longer one
// takes memory from the heap. Copies of a fixed text refer to the same text.
//
// The text reads as a std::string_view; it compares with, and is appended to,
// any text. It is always followed by a NUL character (c_str).
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace tessarel::scan {

class TRecordText {
public:
    static constexpr std::size_t Inline_Capacity = 23;

    TRecordText() noexcept { buf_[0] = 0; }
    explicit TRecordText(std::string_view s) { assign(s); }
    TRecordText(const TRecordText& other) { copyFrom(other); }
    TRecordText(TRecordText&& other) noexcept { takeFrom(other); }
    ~TRecordText() {
        if (capacity_) delete[] const_cast<char*>(data_);
    }

    TRecordText& operator=(const TRecordText& other) {
        if (this != &other) {
            if (other.isFixed()) {
                release();
                data_ = other.data_;
                size_ = other.size_;
            } else if (other.data_ == other.buf_ && !capacity_) {
                copyInline(other);
            } else {
                assign(other.view());
            }
        }
        return *this;
    }
    TRecordText& operator=(TRecordText&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    TRecordText& operator=(std::string_view s) {
        assign(s);
        return *this;
    }

    // A text that lives as long as the program and ends in a NUL character (a
    // literal, a table's text): referred to, not copied.
    static TRecordText Fixed(std::string_view s) noexcept {
        TRecordText t;
        if (s.empty()) return t;
        assert(s.data()[s.size()] == 0);
        t.data_ = s.data();
        t.size_ = static_cast<std::uint32_t>(s.size());
        return t;
    }

    void assign(std::string_view s) {
        if (s.empty()) {
            clear();
            return;
        }
        if (s.size() <= capacity()) {
            char* own = ownData();
            std::memmove(own, s.data(), s.size());
            data_ = own;
            setSize(s.size());
            return;
        }
        char* grown = allocate(s.size());
        std::memcpy(grown, s.data(), s.size());
        adopt(grown, s.size(), s.size());
    }

    void append(std::string_view s) {
        if (s.empty()) return;
        const std::size_t n = size_ + s.size();
        if (n <= capacity() && !isFixed()) {
            std::memmove(const_cast<char*>(data_) + size_, s.data(), s.size());
            setSize(n);
            return;
        }
        if (n <= Inline_Capacity) { // a fixed text becomes the object's own
            std::memmove(buf_ + size_, s.data(), s.size());
            std::memmove(buf_, data_, size_);
            data_ = buf_;
            setSize(n);
            return;
        }
        const std::size_t capacity = std::max<std::size_t>(n, 2 * static_cast<std::size_t>(capacity_));
        char* grown = allocate(capacity);
        std::memcpy(grown, data_, size_);
        std::memcpy(grown + size_, s.data(), s.size());
        adopt(grown, n, capacity);
    }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    TRecordText& operator+=(std::string_view s) {
        append(s);
        return *this;
    }
    TRecordText& operator+=(char c) {
        push_back(c);
        return *this;
    }

    // Empties the text; heap memory it holds is kept for the next text.
    void clear() noexcept {
        if (isFixed()) data_ = buf_;
        setSize(0);
    }

    const char* data() const noexcept { return data_; }
    const char* c_str() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }
    char operator[](std::size_t i) const noexcept { return data_[i]; }
    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
        return std::string(view().substr(pos, n));
    }
    // True when the text refers to a fixed text.
    bool isFixed() const noexcept { return data_ != buf_ && capacity_ == 0; }

    friend bool operator==(const TRecordText& a, const TRecordText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const TRecordText& a, std::string_view b) noexcept { return a.view() == b; }
    friend std::string operator+(const TRecordText& a, std::string_view b) {
        std::string s;
        s.reserve(a.size() + b.size());
        s.append(a.view()).append(b);
        return s;
    }
    friend std::string operator+(std::string_view a, const TRecordText& b) {
        std::string s;
        s.reserve(a.size() + b.size());
        s.append(a).append(b.view());
        return s;
    }
    friend std::ostream& operator<<(std::ostream& out, const TRecordText& t) { return out << t.view(); }

private:
    std::size_t capacity() const noexcept { return capacity_ ? capacity_ : Inline_Capacity; }
    // Where the object's own text goes: its heap block, else its inline buffer.
    char* ownData() noexcept { return capacity_ ? const_cast<char*>(data_) : buf_; }
    void setSize(std::size_t n) noexcept {
        size_ = static_cast<std::uint32_t>(n);
        const_cast<char*>(data_)[n] = 0;
    }
    static char* allocate(std::size_t capacity) { return new char[capacity + 1]; }
    void adopt(char* block, std::size_t size, std::size_t capacity) noexcept {
        release();
        data_ = block;
        capacity_ = static_cast<std::uint32_t>(capacity);
        setSize(size);
    }
    void release() noexcept {
        if (capacity_) delete[] const_cast<char*>(data_);
        data_ = buf_;
        capacity_ = 0;
        size_ = 0;
        buf_[0] = 0;
    }
    // Copies an inline text whole: a copy of fixed size.
    void copyInline(const TRecordText& other) noexcept {
        std::memcpy(buf_, other.buf_, sizeof buf_);
        data_ = buf_;
        size_ = other.size_;
    }
    void copyFrom(const TRecordText& other) {
        if (other.isFixed()) {
            data_ = other.data_;
            size_ = other.size_;
        } else if (other.data_ == other.buf_) {
            copyInline(other);
        } else {
            assign(other.view());
        }
    }
    void takeFrom(TRecordText& other) noexcept {
        if (other.capacity_) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            size_ = other.size_;
            other.data_ = other.buf_;
            other.capacity_ = 0;
        } else if (other.isFixed()) {
            data_ = other.data_;
            size_ = other.size_;
        } else {
            copyInline(other);
        }
        other.size_ = 0;
        other.buf_[0] = 0;
        other.data_ = other.buf_;
    }

    const char* data_ = buf_;   // buf_, a heap block of capacity_ + 1 bytes, or a fixed text
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0; // of the heap block; 0 for none
    char buf_[Inline_Capacity + 1];
};

} // namespace tessarel::scan
