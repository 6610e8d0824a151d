// EnumSet<E>: a set of the values of a small enumeration, kept as one bit per value
// (bit n for the value n). The enumerations it holds have at most 64 values, numbered
// from 0 upwards.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace qd {

template <typename E> class EnumSet {
public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> items) {
        for (E e : items)
            Include(e);
    }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr EnumSet& Include(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    constexpr EnumSet& Exclude(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    constexpr bool operator==(const EnumSet&) const = default;

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
    std::uint64_t bits_ = 0;
};

} // namespace qd
