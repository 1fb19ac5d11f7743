/*
 * Redirects output at the descriptor level: standard output is duplicated, then pointed elsewhere
 * with dup2, so code that prints to stdout needs no change.
 */
#include <fcntl.h>
#include <unistd.h>

#include "tools/pkv/terminal.h"

namespace zv::pkv {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

void SetBinaryMode(std::FILE*) {}

std::FILE* TakeStandardOutputForData() {
    // Text still buffered must leave before the descriptor moves, or it would come out on standard
    // error.
    std::fflush(stdout);
    int data = ::dup(STDOUT_FILENO);
    if (data < 0) return nullptr;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(data);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(data, "wb");
    if (!stream) ::close(data);
    return stream;
}

SilencedStandardOutput::SilencedStandardOutput() {
    std::fflush(stdout);
    int null = ::open("/dev/null", O_WRONLY);
    // saved_ stays -1 here, which tells the destructor that there is nothing to restore.
    if (null < 0) return;
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ >= 0) ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

SilencedStandardOutput::~SilencedStandardOutput() {
    if (saved_ < 0) return;
    // Flushes while the descriptor still points to the null device; later, the silenced text would
    // appear on the real output.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
}

}  // namespace zv::pkv
