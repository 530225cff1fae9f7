// Runs a command line through the shell and gives back its exit status,
// what it printed and how long it took: the programs, the installed files
// and the thumbnailer are tested as a desktop or a user runs them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace quarvel::test {

struct CommandRun {
  int status = -1;  // -1: ended by a signal
  std::string out, err;
  double seconds = 0;
};

// `text` as one word for the shell.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Standard input is empty, so that nothing waits for a terminal.
inline CommandRun RunCommand(const std::string& commandLine) {
  static int serial = 0;
  const auto base = std::filesystem::temp_directory_path() /
                    ("quarvel-run-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  const std::string out = base.string() + ".out", err = base.string() + ".err";
  const std::string command = "( " + commandLine + " ) </dev/null >" + Quoted(out) + " 2>" + Quoted(err);
  CommandRun run;
  const auto start = std::chrono::steady_clock::now();
  const int raw = std::system(command.c_str());
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadText(out);
  run.err = ReadText(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

}  // namespace quarvel::test
