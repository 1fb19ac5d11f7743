// One installation run of the reference engine: list the product files,
// create the destination, open the log, write every folder and file, and
// record each step in the log (format in install_log.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/status.h"

namespace zv::engine {

struct InstallPlan {
    std::string source;       // the folder holding the product files
    std::string excluded;     // the engine library's path: not installed
    std::string destination;  // full path; created with its parents
    std::string log_path;     // full path; its folder is created too
    bool overwrite = true;
    // Move new folders and files out of the source instead of copying them
    // (the source is the launcher's temporary folder, removed after the
    // run): a folder that is new in the destination goes in one move with
    // all it holds, unless something in it is left out.
    bool move_files = false;
    // Records written after the log's first line, in this order.
    std::vector<std::pair<std::string, std::string>> header;
};

struct InstallResult {
    HResult status = S_OK;
    bool restart_needed = false;  // at least one file waits for the restart
};

// Called after every folder and file with the share of bytes written so far
// (0..100) and the relative path just handled.
using InstallProgress = std::function<void(std::uint32_t percent, const std::string& relative)>;

// Runs the plan. Stops at the first folder or file that cannot be written;
// the log then ends with "error <path> <status>" and "result failed <status>".
// Statuses: S_OK, or the Win32 error (as a status) of the listing, of the
// destination, of the log file or of the failing folder or file.
InstallResult RunInstallation(const InstallPlan& plan, const InstallProgress& progress);

}  // namespace zv::engine
