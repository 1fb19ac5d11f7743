/*
 * Does the same descriptor redirection through the C runtime's underscore calls, and turns off the
 * line-end translation that Windows applies to text streams.
 */
#include <fcntl.h>
#include <io.h>

#include "tools/pkv/terminal.h"

namespace zv::pkv {

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

void SetBinaryMode(std::FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

std::FILE* TakeStandardOutputForData() {
    std::fflush(stdout);
    // The duplicate keeps the original output reachable once _dup2 has pointed stdout to standard
    // error.
    int data = _dup(_fileno(stdout));
    if (data < 0) return nullptr;
    if (_dup2(_fileno(stderr), _fileno(stdout)) < 0) {
        _close(data);
        return nullptr;
    }
    std::FILE* stream = _fdopen(data, "wb");
    if (!stream) {
        _close(data);
        return nullptr;
    }
    // In text mode a data byte 0x0A would be written as 0x0D 0x0A and corrupt the stream.
    _setmode(data, _O_BINARY);
    return stream;
}

SilencedStandardOutput::SilencedStandardOutput() {
    std::fflush(stdout);
    int null = _open("NUL", _O_WRONLY);
    if (null < 0) return;
    saved_ = _dup(_fileno(stdout));
    if (saved_ >= 0) _dup2(null, _fileno(stdout));
    _close(null);
}

SilencedStandardOutput::~SilencedStandardOutput() {
    if (saved_ < 0) return;
    // The silenced text has to be flushed to NUL before the real output is put back.
    std::fflush(stdout);
    _dup2(saved_, _fileno(stdout));
    _close(saved_);
}

}  // namespace zv::pkv
