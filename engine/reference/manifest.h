// The reference engine's reading of the container manifest: the product's
// display name and short name from the "PRODUCT" line and the components
// from the "COMPONENT" lines.
//
//   PRODUCT <display name>|<short name>
//   COMPONENT <name>|<version>|<file name>
//
// Lines end with LF; a CR before the LF is dropped. The first "PRODUCT" line
// counts, leading white space of the display name is removed (as the
// launcher does for its caption), and a line without "|" gives an empty short
// name. Component fields that are missing stay empty; a "|" after the third
// field belongs to the file name. Other lines are ignored, so parsing never
// fails; whether the short name can serve as a folder name is the caller's
// check (IsPlainFolderName).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::engine {

struct ManifestComponent {
    std::string name;
    std::string version;
    std::string file_name;
};

struct Manifest {
    std::string display_name;
    std::string short_name;
    std::vector<ManifestComponent> components;
};

Manifest ParseManifest(std::string_view text);

}  // namespace zv::engine
