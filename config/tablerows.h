// A table of rows defined in one source file and walked in others, its size taken from its rows.
#pragma once

#include <cstddef>

// The rows of a constant array: the array's own file gives it its rows, the others walk it
// without a count written out by hand.
template <typename Row> struct TableRows {
    const Row* first;
    std::size_t count;

    template <std::size_t N> constexpr TableRows(const Row (&rows)[N]) : first(rows), count(N) {}

    constexpr const Row* begin() const { return first; }
    constexpr const Row* end() const { return first + count; }
    constexpr std::size_t size() const { return count; }
    constexpr const Row& operator[](std::size_t i) const { return first[i]; }
};
