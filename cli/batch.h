// quarvel-cli batch: the same commands run on many files, each in a worker
// process of its own, their output printed in the files' order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel::cli {

// Checks a whole command line of one run (argv[0] the program); says the
// usage error itself and gives false. Adds to `outputs` the names of the
// files the run writes.
using CommandLineCheck = bool (*)(int argc, char** argv, std::vector<std::string>& outputs);

// Runs a whole command line of one run in this process; gives its status.
using CommandLineRun = int (*)(int argc, char** argv);

// `quarvel-cli batch [--jobs N] COMMAND... -- FILE...`: argv[1] is "batch".
// Each worker is a fork of this process that runs its file's command line
// with `run`. The status is the highest of the files', 2 after a usage
// error (nothing has run then).
int RunBatch(int argc, char** argv, CommandLineCheck check, CommandLineRun run);

// `word` with every "{}" replaced by `file` without its extension.
std::string Substituted(std::string_view word, std::string_view file);

// How a worker ended, from its wait status: empty when it exited by
// itself, else the sentence said under the file's name.
std::string WorkerEndText(int waitStatus);

}  // namespace quarvel::cli
