#pragma once
// A list whose elements never move while it grows (the scan window's tree
// refers to them). The elements live in blocks of 16, 32, 64, ... elements:
// a list of up to 16 elements takes one block from the heap, and the blocks
// stay with the list when it is cleared, for its next fill.
//
// The first blocks of lists that are destroyed are kept for the next lists of
// the same thread, up to Kept_Bytes in all: one readout after another makes
// and drops many short lists, and the C library gives freed memory at the
// top of the heap back to the system at once, to fault it in again for the
// next readout.
#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <compare>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tessarel::scan {

template <typename T>
class TStableList {
    static constexpr std::size_t First_Block_Shift = 4;
    static constexpr std::size_t First_Block = std::size_t{1} << First_Block_Shift;
    static constexpr std::size_t Max_Blocks = 26; // about 10^9 elements
    static constexpr std::size_t Kept_Bytes = 512 * 1024;
    static constexpr std::size_t Kept_Max = Kept_Bytes / (First_Block * sizeof(T)) + 1;

    // First blocks kept by this thread; none once the thread's end has
    // released them (lists destroyed later free their blocks).
    struct Kept {
        T* blocks[Kept_Max];
        std::size_t count = 0;
        ~Kept() {
            released() = true;
            while (count > 0) std::allocator<T>().deallocate(blocks[--count], First_Block);
        }
    };
    static bool& released() {
        thread_local bool r = false;
        return r;
    }
    static Kept* kept() {
        if (released()) return nullptr;
        thread_local Kept k;
        return &k;
    }

    template <bool Const>
    class Iter {
        using List = std::conditional_t<Const, const TStableList, TStableList>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        Iter() = default;
        Iter(List* list, std::size_t i) : list_(list), i_(i) {}
        operator Iter<true>() const { return {list_, i_}; }

        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        reference operator[](difference_type n) const { return (*list_)[i_ + static_cast<std::size_t>(n)]; }
        Iter& operator++() { ++i_; return *this; }
        Iter operator++(int) { Iter t = *this; ++i_; return t; }
        Iter& operator--() { --i_; return *this; }
        Iter operator--(int) { Iter t = *this; --i_; return t; }
        Iter& operator+=(difference_type n) { i_ += static_cast<std::size_t>(n); return *this; }
        Iter& operator-=(difference_type n) { i_ -= static_cast<std::size_t>(n); return *this; }
        friend Iter operator+(Iter a, difference_type n) { return a += n; }
        friend Iter operator+(difference_type n, Iter a) { return a += n; }
        friend Iter operator-(Iter a, difference_type n) { return a -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }

    private:
        List* list_ = nullptr;
        std::size_t i_ = 0;
    };

public:
    using value_type = T;
    using size_type = std::size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    TStableList() = default;
    TStableList(const TStableList& other) {
        for (const T& e : other) push_back(e);
    }
    TStableList(TStableList&& other) noexcept { steal(other); }
    TStableList& operator=(const TStableList& other) {
        if (this != &other) {
            clear();
            for (const T& e : other) push_back(e);
        }
        return *this;
    }
    TStableList& operator=(TStableList&& other) noexcept {
        if (this != &other) {
            freeAll();
            steal(other);
        }
        return *this;
    }
    ~TStableList() { freeAll(); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    T& operator[](std::size_t i) noexcept { return *slot(i); }
    const T& operator[](std::size_t i) const noexcept { return *const_cast<TStableList*>(this)->slot(i); }
    T& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("TStableList::at");
        return (*this)[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("TStableList::at");
        return (*this)[i];
    }
    T& front() noexcept { return (*this)[0]; }
    const T& front() const noexcept { return (*this)[0]; }
    T& back() noexcept { return (*this)[size_ - 1]; }
    const T& back() const noexcept { return (*this)[size_ - 1]; }

    iterator begin() noexcept { return {this, 0}; }
    iterator end() noexcept { return {this, size_}; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size_}; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        T* at = slotForNext();
        ::new (static_cast<void*>(at)) T(std::forward<Args>(args)...);
        ++size_;
        return *at;
    }
    void push_back(const T& e) { emplace_back(e); }
    void push_back(T&& e) { emplace_back(std::move(e)); }

    void pop_back() noexcept {
        --size_;
        std::destroy_at(slot(size_));
    }

    // Destroys the elements; the blocks are kept.
    void clear() noexcept {
        while (size_ > 0) pop_back();
    }

private:
    // Block b holds First_Block << b elements, from element First_Block * (2^b - 1).
    static std::size_t blockOf(std::size_t i) noexcept {
        return static_cast<std::size_t>(std::bit_width((i >> First_Block_Shift) + 1)) - 1;
    }
    static std::size_t blockStart(std::size_t b) noexcept { return First_Block * ((std::size_t{1} << b) - 1); }
    static std::size_t blockSize(std::size_t b) noexcept { return First_Block << b; }

    T* slot(std::size_t i) noexcept {
        const std::size_t b = blockOf(i);
        return blocks_[b] + (i - blockStart(b));
    }
    T* slotForNext() {
        const std::size_t b = blockOf(size_);
        if (b >= Max_Blocks) throw std::length_error("TStableList: too many elements");
        if (!blocks_[b]) {
            Kept* k = b == 0 ? kept() : nullptr;
            blocks_[b] = k && k->count > 0 ? k->blocks[--k->count] : std::allocator<T>().allocate(blockSize(b));
        }
        return blocks_[b] + (size_ - blockStart(b));
    }
    void freeAll() noexcept {
        clear();
        for (std::size_t b = 0; b < Max_Blocks && blocks_[b]; ++b) {
            Kept* k = b == 0 ? kept() : nullptr;
            if (k && k->count < Kept_Max) k->blocks[k->count++] = blocks_[b];
            else std::allocator<T>().deallocate(blocks_[b], blockSize(b));
            blocks_[b] = nullptr;
        }
    }
    void steal(TStableList& other) noexcept {
        for (std::size_t b = 0; b < Max_Blocks; ++b) {
            blocks_[b] = other.blocks_[b];
            other.blocks_[b] = nullptr;
        }
        size_ = other.size_;
        other.size_ = 0;
    }

    T* blocks_[Max_Blocks] = {};
    std::size_t size_ = 0;
};

} // namespace tessarel::scan
