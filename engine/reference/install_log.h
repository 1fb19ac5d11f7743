// The install log that the reference engine writes into the destination: a
// text file, one record per line (LF line ends, 8-bit system code page),
// each a keyword, one space and the rest of the line:
//
//   product <display name>          destination <folder>
//   ui silent|progress|full         postpone-reboot yes|no
//   overwrite yes|no                component <name> <version> <file name>
//   dir <relative path>             a folder created (or already there)
//   file <relative path>            a file written
//   pending <relative path>         written as <path>.zvnew, replaces <path> at restart
//   kept <relative path>            an existing file left alone (overwrite=no)
//   error <relative path> 0x<status>
//   result ok|restart-needed|failed 0x<status>
//
// The first line is the comment "# zv reference engine install log".
#pragma once

#include <string>
#include <string_view>

#include "engine/reference/win32_handles.h"
#include "foundation/status.h"

namespace zv::engine {

class InstallLog {
  public:
    // Creates (or truncates) the file. S_OK or the Win32 error as a status.
    HResult Open(const std::string& path);
    // Appends "<keyword> <text>\n"; write errors are remembered for Close.
    void Record(std::string_view keyword, std::string_view text);
    // Closes the file; S_OK, or the status of the first failed write.
    HResult Close();
    bool IsOpen() const { return file_.Valid(); }

  private:
    FileHandle file_;
    HResult write_status_ = S_OK;
};

// "0x80070005": a status as the log and messages show it.
std::string StatusText(HResult status);

}  // namespace zv::engine
