// The pkv tool's seam to the console: whether a stream is a terminal, binary
// mode for the standard streams, and moving standard output out of the way
// when compressed data go there. One implementation per platform
// (terminal_posix.cpp, terminal_win32.cpp).
#pragma once

#include <cstdio>

namespace zv::pkv {

// True when stream is connected to a terminal.
bool IsTerminal(std::FILE* stream);

// Makes stream pass bytes unchanged (no line-end translation on Windows).
void SetBinaryMode(std::FILE* stream);

// Gives the caller a stream on what standard output was, for data, and sends
// everything later printed to stdout (banner and diagnostic lines) to standard
// error instead, so that they never mix with the data. Null on failure; the
// caller closes the stream.
std::FILE* TakeStandardOutputForData();

// Sends standard output to the null device until the object goes (for the
// library's lines while a progress bar owns the terminal).
class SilencedStandardOutput {
  public:
    SilencedStandardOutput();
    ~SilencedStandardOutput();
    SilencedStandardOutput(const SilencedStandardOutput&) = delete;
    SilencedStandardOutput& operator=(const SilencedStandardOutput&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace zv::pkv
