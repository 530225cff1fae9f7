// The command line run as a user runs it, in a folder of the test's own:
// files put there, the binary run through the shell, its output read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mdx_builder.h"
#include "run_command.h"
#include "temp_folder.h"

namespace quarvel::test {

using CliResult = CommandRun;

// quarvel-cli with `args`, already quoted for the shell.
inline CliResult Cli(const std::string& args) {
  return RunCommand(std::string(QUARVEL_CLI) + " " + args);
}

class CliFolder : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    return folder_.Write(name, bytes).string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  const TempFolder folder_{"cli"};
  const std::filesystem::path dir_ = folder_.Path();
};

}  // namespace quarvel::test
