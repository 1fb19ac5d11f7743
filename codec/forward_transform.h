// The forward block transform: sorts the positions of a block by their left
// context (the byte at the position, then the bytes before it back to the
// block's start; a key that runs out while equal sorts first) and replaces
// each sorted row by the byte that follows its position.
#pragma once

namespace zv {

// block[0..n-1] is replaced in place by the transformed vector L:
//   L[r] = X[p(r) + 1] for every row r whose position is not n - 1,
//   L[origin] = X[0].
// Returns the origin index (the row of position n - 1), or CODEC_ERR_MEMORY
// with the block unchanged when working storage cannot be had. n >= 1.
// Worst-case time O(n); working storage 4n bytes plus small tables.
int ForwardTransform(unsigned char* block, int n);

}  // namespace zv
