// The packer's walk over directory trees: an item (a path whose last level may
// hold wildcards) is split into its parent and pattern, and the parent is
// searched depth first, every directory found being walked whole with "*.*".
// Paths are in the internal form ("\" between levels).
#pragma once

#include <cstdint>

#include "foundation/ref_string.h"
#include "foundation/status.h"

namespace zv {

// What the walk reports. A negative result ends the walk with that status.
class TreeWalkVisitor {
  public:
    // A file: its directory as reported (empty at the top) and its name.
    virtual HResult OnFile(const RefString& directory, const RefString& name) = 0;
    // A directory, before everything inside it.
    virtual HResult OnDirectory(const RefString& path) = 0;

  protected:
    ~TreeWalkVisitor() = default;
};

// Splits item at its last "\" (double-byte aware): the parent is what stands
// before it, the pattern what follows. Without "\" the parent is empty and the
// pattern is the whole item.
void SplitItem(const char* item, RefString* parent, RefString* pattern);

// Walks directory with pattern. A directory that does not exist as given (an
// empty text, or one that begins with ".") is taken relative to the current
// directory, and the paths reported are cut back to relative ones; otherwise
// paths are reported as the search finds them. Files and directories come in
// the order the file system reports them. E_FAIL when the current directory
// cannot be read; otherwise S_OK or the visitor's negative status.
HResult WalkTree(const RefString& directory, const RefString& pattern, TreeWalkVisitor& visitor);

}  // namespace zv
