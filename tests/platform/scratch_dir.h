// Test helper: a fresh directory under the system's temporary directory,
// named in the internal path form ("\" separators), removed with its contents
// at the end of the test. Files are made and inspected with the standard
// library, independent of the code under test.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define ZV_TEST_PID _getpid()
#else
#include <unistd.h>
#define ZV_TEST_PID getpid()
#endif

namespace zv::test {

// The internal form of a path on this system and back.
inline std::string Internal(std::string path) {
#if !defined(_WIN32)
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
#endif
    return path;
}

inline std::string Native(std::string path) {
#if !defined(_WIN32)
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

class ScratchDir {
  public:
    ScratchDir() {
        static int serial = 0;
#if defined(_WIN32)
        const std::filesystem::path base = std::filesystem::temp_directory_path();
#else
        // Resolved, so that it compares equal to what getcwd reports.
        const std::filesystem::path base =
            std::filesystem::canonical(std::filesystem::temp_directory_path());
#endif
        native_ = base / ("zvplat-" + std::to_string(ZV_TEST_PID) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(native_);
        std::filesystem::create_directory(native_);
        path_ = Internal(native_.string());
    }
    ~ScratchDir() {
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(native_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(native_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Internal form, no trailing separator.
    const std::string& Path() const {
        return path_;
    }
    std::string Child(const std::string& relative) const {
        return path_ + "\\" + relative;
    }

    std::filesystem::path NativeChild(const std::string& relative) const {
        return std::filesystem::path(Native(Child(relative)));
    }
    // Makes the missing levels above the file too.
    void WriteFile(const std::string& relative, const std::string& content = "x") const {
        const std::filesystem::path file = NativeChild(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        if (!std::filesystem::exists(file)) throw std::runtime_error("cannot write " + relative);
    }
    void MakeDir(const std::string& relative) const {
        std::filesystem::create_directories(NativeChild(relative));
    }
    void MakeReadOnly(const std::string& relative) const {
        std::filesystem::permissions(NativeChild(relative),
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }
    bool IsReadOnly(const std::string& relative) const {
        const auto perms = std::filesystem::status(NativeChild(relative)).permissions();
        return (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    }
    bool Has(const std::string& relative) const {
        std::error_code ignored;
        return std::filesystem::exists(NativeChild(relative), ignored);
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(NativeChild(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::filesystem::path native_;
    std::string path_;
};

}  // namespace zv::test
