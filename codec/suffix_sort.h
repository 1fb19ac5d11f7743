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

// The same sort, keeping only what the block transform needs: text[r]
// becomes the byte before the suffix of rank r (text[n-1] for the suffix at
// 0), read from the text as the last induction places each suffix, with no
// pass over the positions afterwards. work must hold n entries; on return it
// holds garbage. Returns the rank of the suffix at 0, or -1 when the side
// storage cannot be had (text is then unchanged). n >= 0.
std::int32_t SortPreceding(unsigned char* text, std::int32_t* work, std::int32_t n);

}  // namespace zv
