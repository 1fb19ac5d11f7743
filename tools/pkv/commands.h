// The pkv commands. Each takes the whole command line (argv[1] is the command
// word), prints its own help for --help, and returns the process exit status:
// 0 success, 1 failure (one "pkv: ..." line on standard error), 2 a wrong
// command line.
#pragma once

namespace zv::pkv {

int RunPack(int argc, char** argv);
int RunList(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunVerify(int argc, char** argv);
int RunCompress(int argc, char** argv);
int RunDecompress(int argc, char** argv);
int RunMakeSetup(int argc, char** argv);

}  // namespace zv::pkv
