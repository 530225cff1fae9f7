// The command line through its real binary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

struct CliRun {
  int status = -1;
  std::string out, err;
};

// Runs quarvel-cli with `args` (already quoted for the shell).
CliRun Cli(const std::string& args) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string outPath = (dir / ("quarvel-cli-out-" + std::to_string(::getpid()))).string();
  const std::string errPath = outPath + ".err";
  const std::string command = std::string(QUARVEL_CLI) + " " + args + " >" + outPath + " 2>" + errPath;
  CliRun run;
  int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

TEST(Cli, HelpPrintsTheUsage) {
  CliRun run = Cli("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("load FILE"), std::string::npos);
}

}  // namespace
}  // namespace quarvel::test
