#pragma once
// The numbers of a fixed-size record of the image as one table per record:
// where each lies, its width (the width of the member that holds it) and the
// member. The compiler writes a record through its table and the reader reads
// it back through the same table, so the two cannot drift apart.
#include "image/ImageBytes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessarel::image {

template <class R>
struct NumberField {
    std::uint16_t offset;
    std::uint8_t width;
    std::uint64_t (*get)(const R&);
    void (*set)(R&, std::uint64_t);
};

namespace detail {
template <class M> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};
} // namespace detail

// The field of `Member` at `offset`, as wide as the member.
template <auto Member>
constexpr auto numberAt(std::uint16_t offset) {
    using Record = typename detail::MemberOf<decltype(Member)>::Record;
    using Type = typename detail::MemberOf<decltype(Member)>::Type;
    return NumberField<Record>{offset, sizeof(Type),
                               [](const Record& r) { return static_cast<std::uint64_t>(r.*Member); },
                               [](Record& r, std::uint64_t v) { r.*Member = static_cast<Type>(v); }};
}

template <class R>
void writeNumbers(std::span<const NumberField<R>> fields, const R& record, std::uint8_t* out) {
    for (const auto& f : fields) putLE(out + f.offset, f.get(record), f.width);
}

// The caller has checked that the whole record lies inside its buffer.
template <class R>
void readNumbers(std::span<const NumberField<R>> fields, const std::uint8_t* in, R& record) {
    for (const auto& f : fields) f.set(record, getLE(in + f.offset, f.width));
}

} // namespace tessarel::image
