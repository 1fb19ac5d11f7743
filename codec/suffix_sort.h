// Suffix sorting by induced sorting (SA-IS): linear worst-case time, with its
// working storage inside the caller's suffix array plus small side tables.
// The forward block transform uses it on the reversed block.
#pragma once

#include <cstdint>

namespace zv {

// Sorts the suffixes of text[0..n-1] in byte order (bytes unsigned; a suffix
// that is a proper prefix of another sorts first) and stores their start
// positions in sa[0..n-1], smallest first. sa must hold n entries; text is
// only read. Side storage: one bit per position per recursion level (about
// n/4 bytes in all) and, rarely, a bucket table that does not fit in the free
// part of sa. Returns false when that side storage cannot be had (sa then
// holds garbage). n >= 0.
bool SortSuffixes(const unsigned char* text, std::int32_t* sa, std::int32_t n);

}  // namespace zv
