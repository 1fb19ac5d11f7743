// Building setup.exe without a resource compiler: a launcher stub (a PE
// executable) and a container file go in, a new executable comes out whose
// resources hold the container as "ARCHIVE" of type "Binary", next to every
// resource the stub already had. Works the same on Linux and on Windows;
// only the C++ standard library is used.
//
// How the image is changed: the stub's resource tree is read and rebuilt with
// the new entry, and the result is placed in a new last section ".rsrc" (the
// old resource section is reused in place when it is the last section; an old
// ".rsrc" that is not last stays, dead, renamed ".oldrsrc"). The resource data
// directory, the section count, SizeOfImage, SizeOfInitializedData and the
// checksum are updated. A COFF symbol table after the sections is moved
// behind the new section; nothing else is appended, so the result can be
// signed afterwards (for example with osslsigncode).
//
// Refused, with a one-line English reason in `error` and `out` untouched:
//   - input that is not a PE image, or whose headers or sections lie outside it;
//   - a signed stub (a certificate table): sign the built setup.exe instead;
//   - a stub without room for one more section header in its headers;
//   - a stub with unknown data appended after its last section;
//   - results that would not fit a 32-bit image (about 2 GiB of resources).
// Every offset read from the stub is bounds-checked, so any byte sequence
// may be passed (the functions are safe to fuzz).
//
// For `pkv make-setup`: pack the product directory (engine at the top level)
// into container bytes, read the launcher stub, then call BuildSetupExe and
// write `out`; or, with files on disk, call BuildSetupExeFile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/setup_builder/resource_tree.h"

namespace zv {

// The resource the launcher looks for: FindResourceA(module, "ARCHIVE", "Binary").
inline constexpr const char* kArchiveResourceName = "ARCHIVE";
inline constexpr const char* kArchiveResourceType = "Binary";

// Writes to `out` a copy of `stub` whose resource type/name holds exactly
// `data` (replacing every language of an existing entry). True on success;
// false with `error` set and `out` unchanged otherwise.
bool EmbedResource(pe::ByteSpan stub, const pe::ResourceKey& type, const pe::ResourceKey& name,
                   pe::ByteSpan data, std::vector<std::uint8_t>& out, std::string& error);

// EmbedResource with type "Binary" and name "ARCHIVE" (stored as "BINARY" and
// "ARCHIVE"). The container may be empty.
bool BuildSetupExe(const std::vector<std::uint8_t>& stub,
                   const std::vector<std::uint8_t>& container, std::vector<std::uint8_t>& out,
                   std::string& error);

// Whole-file helpers (binary, 8-bit paths). Errors name the file.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error);

// Reads the stub and the container, builds, and writes the result to
// out_path (which is not touched when building fails).
bool BuildSetupExeFile(const std::string& stub_path, const std::string& container_path,
                       const std::string& out_path, std::string& error);

}  // namespace zv
