// Helpers of the Wine tests of sete3260.dll: a scratch folder tree with
// files, byte-exact reads, the engine loaded from a folder by LoadLibraryA
// and created through its factory, and the removal of the restart-time
// renames that a test caused.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/data_buffer.h"
#include "engine/setup_engine.h"

namespace zv::test {

std::string JoinPath(const std::string& a, const std::string& b);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// False when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
// Removes a folder with everything in it.
void RemoveTree(const std::string& path);
// A new empty folder below the temp folder, named after the test.
std::string MakeScratchFolder(const std::string& name);

// The engine library copied into `folder`, loaded from there, with one
// engine created. Releases the engine and unloads the library on
// destruction.
class LoadedEngine {
  public:
    explicit LoadedEngine(const std::string& folder);
    ~LoadedEngine();
    LoadedEngine(const LoadedEngine&) = delete;
    LoadedEngine& operator=(const LoadedEngine&) = delete;

    SetupEngine* operator->() const { return engine_; }
    SetupEngine* Get() const { return engine_; }
    SetupEngineFactory Factory() const { return factory_; }
    const std::string& LibraryPath() const { return path_; }
    // Drops the engine early (Release's result), for tests of the count.
    std::uint32_t ReleaseEngine();

  private:
    std::string path_;
    HMODULE library_ = nullptr;
    SetupEngineFactory factory_ = nullptr;
    SetupEngine* engine_ = nullptr;
};

// A DataBuffer holding `text` (and a terminating zero when asked), with one
// reference for the caller.
DataBuffer* TextBuffer(const std::string& text, bool with_zero);

// The restart-time renames (PendingFileRenameOperations) whose source path
// contains `part`.
std::vector<std::string> PendingRenamesContaining(const std::string& part);
// Removes those renames again.
void ForgetPendingRenames(const std::string& part);

}  // namespace zv::test
