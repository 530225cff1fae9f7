// batch through the real binary: each file's output as its own run gives
// it, prefixed with the file's name, in the files' order whatever ran in
// parallel; {} in the arguments; the highest status; usage errors before
// anything runs; a worker that dies taken as that file's failure alone.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "check_fixtures.h"
#include "cli_run.h"

namespace quarvel::test {
namespace {

using BatchCli = CliFolder;

// A check error (status 3), a warning and a dead texture.
Bytes Faulty() {
  ModelSpec spec;
  spec.textures.push_back({0, "Textures\\Spare.blp"});
  spec.geosets[0].faces = {0, 1, 9};
  spec.geosets[0].extents = 1;
  return spec.Build();
}

Bytes Clean(int vertices) {
  ModelSpec spec;
  spec.geosets[0].xyz.clear();
  for (int i = 0; i < vertices; ++i)
    spec.geosets[0].xyz.insert(spec.geosets[0].xyz.end(), {float(i), float(i % 2), 0});
  return spec.Build();
}

// Every line of `text` with `prefix` before it.
std::string Prefixed(const std::string& prefix, const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out += prefix + text.substr(start, end - start + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Several files, their output what each gives alone with the prefix added,
// in the order given, the same with one worker and with four.
TEST_F(BatchCli, OutputIsEachFilesOwnRunPrefixedInTheFilesOrder) {
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i)
    files.push_back(
        Put("m" + std::to_string(i) + ".mdx", i % 3 == 1 ? Faulty() : Clean(3 + i * 50)));
  std::string list, expectedOut, expectedErr;
  for (const std::string& f : files) {
    list += " " + f;
    const CliResult alone = Cli("load " + f + " info check");
    expectedOut += Prefixed(f + ": ", alone.out);
    expectedErr += Prefixed(f + ": ", alone.err);
  }
  for (const char* jobs : {"--jobs 1", "--jobs 4", ""}) {
    SCOPED_TRACE(jobs);
    const CliResult run = Cli(std::string("batch ") + jobs + " info check --" + list);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, expectedOut);
    EXPECT_EQ(run.err, expectedErr);
  }
  // Each file's output comes whole and once, in the files' order.
  std::size_t at = 0;
  for (const std::string& f : files) {
    const std::size_t found = expectedOut.find(f + ": version: 800\n", at);
    ASSERT_NE(found, std::string::npos) << f;
    at = found + 1;
  }
}

// Each file gets a model of its own: the saved copies are the files
// loaded, not one piled on another.
TEST_F(BatchCli, BracesStandForTheFileWithoutItsExtension) {
  const Bytes a = Clean(3), b = Faulty();
  const std::string inA = Put("a.mdx", a), inB = Put("sub.dir/b.x.mdx", b);
  const CliResult run = Cli("batch --jobs 2 save {}.copy.mdx info -- " + inA + " " + inB);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "a.copy.mdx"), a);
  EXPECT_EQ(ReadFile(dir_ / "sub.dir/b.x.copy.mdx"), b);
}

TEST(BatchSubstitution, ReplacesEveryBracePairWithTheStem) {
  const struct {
    const char *word, *file, *expected;
  } cases[] = {
      {"{}.png", "dir/a.mdx", "dir/a.png"},
      {"{}.copy.mdx", "a.b.mdx", "a.b.copy.mdx"},
      {"{}.mdl", "dir.d/noext", "dir.d/noext.mdl"},
      {"{}.mdl", "dir/.hidden", "dir/.hidden.mdl"},
      {"{}-{}", "x.mdx", "x-x"},
      {"out/{", "x.mdx", "out/{"},
      {"{x}", "x.mdx", "{x}"},
      {"plain", "x.mdx", "plain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::Substituted(c.word, c.file), c.expected) << c.word << " " << c.file;
}

// A missing file among good ones: it says so under its name, the others
// run, and the status is the highest of the files'.
TEST_F(BatchCli, StatusIsTheHighestOfTheFiles) {
  const std::string good = Put("good.mdx", Clean(3)), bad = Put("bad.mdx", Faulty());
  const std::string missing = Path("missing.mdx");
  const CliResult one = Cli("batch --jobs 3 info -- " + good + " " + missing + " " + good);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err.rfind(missing + ": quarvel-cli: cannot open " + missing, 0), 0u) << one.err;
  EXPECT_NE(one.out.find(good + ": version: 800\n"), std::string::npos);
  EXPECT_EQ(one.out.find(missing), std::string::npos);

  EXPECT_EQ(Cli("batch check -- " + good + " " + missing + " " + bad).status, 3);
  EXPECT_EQ(Cli("batch check -- " + good + " " + good).status, 0);
}

// The whole command line is checked first: no file is written, nothing
// printed on standard output.
TEST_F(BatchCli, AUsageErrorRunsNothing) {
  const std::string in = Put("a.mdx", Clean(3));
  const char* lines[] = {
      "batch save {}.copy.mdx bogus -- IN",
      "batch save {}.copy.mdx IN",
      "batch save {}.copy.mdx --",
      "batch -- IN",
      "batch --jobs 0 save {}.copy.mdx -- IN",
      "batch --jobs -1 save {}.copy.mdx -- IN",
      "batch --jobs 1025 save {}.copy.mdx -- IN",
      "batch --jobs 2x save {}.copy.mdx -- IN",
      "batch --jobs +2 save {}.copy.mdx -- IN",
      "batch --jobs",
      "batch save {}.copy.mdx size 0x0 -- IN",
      "batch save {}.copy.mdx render -- IN",
  };
  for (std::string line : lines) {
    const std::size_t at = line.find("IN");
    if (at != std::string::npos) line.replace(at, 2, in);
    const CliResult run = Cli(line);
    EXPECT_EQ(run.status, 2) << line;
    EXPECT_EQ(run.out, "") << line;
    EXPECT_NE(run.err, "") << line;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.copy.mdx")) << line;
  }
  const CliResult top = Cli("batch --jobs 1024 save {}.copy.mdx -- " + in);
  EXPECT_EQ(top.status, 0) << top.err;
}

// Two runs never write one name: an output without {} over several files,
// or one file given twice, is a usage error and nothing is written. One run
// may write a name twice, as it may alone.
TEST_F(BatchCli, NoTwoRunsWriteOneName) {
  const std::string a = Put("a.mdx", Clean(3));
  const std::string b = Put("b.mdx", Clean(4));
  const std::string out = Path("out.mdx");
  struct Case {
    std::string line;
    int status;
  } cases[] = {
      {"batch save " + out + " -- " + a + " " + b, 2},
      {"batch render " + Path("shot.png") + " -- " + a + " " + b, 2},
      {"batch decode " + a + " " + out + " -- " + a + " " + b, 2},
      {"batch save {}.copy.mdx -- " + a + " " + b + " " + a, 2},
      {"batch save {}.copy.mdx save {}.copy.mdx -- " + a + " " + b, 0},
      {"batch save " + out + " -- " + a, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    std::filesystem::remove(Path("a.copy.mdx"));
    const CliResult run = Cli(c.line);
    EXPECT_EQ(run.status, c.status) << c.line << "\n" << run.err;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("put {} in its name"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << c.line;
      EXPECT_FALSE(std::filesystem::exists(Path("a.copy.mdx"))) << c.line;
    }
  }
}

TEST(BatchWorkerEnd, SaysTheSignalThatStoppedTheWorker) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(cli::WorkerEndText(status).rfind("error: the worker stopped on signal 9", 0), 0u)
      << cli::WorkerEndText(status);

  const pid_t exiting = ::fork();
  ASSERT_GE(exiting, 0);
  if (exiting == 0) ::_exit(3);
  ASSERT_EQ(::waitpid(exiting, &status, 0), exiting);
  EXPECT_EQ(cli::WorkerEndText(status), "");
}

// The children of `pid` as /proc lists them.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t child; in >> child;) out.push_back(child);
  return out;
}

// A worker killed from outside while it works: its file is reported as
// failed, the files before and after it still run.
TEST_F(BatchCli, AWorkerKilledFailsItsFileAloneAndTheOthersGoOn) {
  const std::string first = Put("first.mdx", Clean(3)), victim = Put("victim.mdx", Clean(3));
  const std::string last = Put("last.mdx", Clean(3));
  const std::string out = Path("out.txt"), err = Path("err.txt");
  // Long enough to be found (one word of a command line stays under 128 kB).
  std::string commands;
  for (int i = 0; i < 20000; ++i) commands += " info";
  const pid_t batch = ::fork();
  ASSERT_GE(batch, 0);
  if (batch == 0) {
    const std::string line = std::string("exec ") + QUARVEL_CLI + " batch --jobs 1" + commands +
                             " -- " + first + " " + victim + " " + last + " >" + out + " 2>" + err +
                             " </dev/null";
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool killed = false;
  std::vector<pid_t> seen;
  int status = 0;
  pid_t ended = 0;
  while (!killed && (ended = ::waitpid(batch, &status, WNOHANG)) == 0) {
    // One worker at a time: the second seen is the victim's.
    for (const pid_t child : Children(batch)) {
      if (std::find(seen.begin(), seen.end(), child) == seen.end()) seen.push_back(child);
      if (seen.size() == 2 && child == seen[1]) killed = ::kill(child, SIGKILL) == 0;
    }
    if (!killed) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (ended == 0) ended = ::waitpid(batch, &status, 0);
  ASSERT_EQ(ended, batch);
  ASSERT_TRUE(killed) << "the victim's worker was never seen: " << ReadText(err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string errText = ReadText(err), outText = ReadText(out);
  EXPECT_NE(errText.find(victim + ": error: the worker stopped on signal 9"), std::string::npos)
      << errText;
  EXPECT_NE(outText.find(first + ": version: 800\n"), std::string::npos);
  EXPECT_NE(outText.find(last + ": version: 800\n"), std::string::npos);
  EXPECT_LT(outText.find(first + ": "), outText.find(last + ": "));
}

// Standard error a file: no progress line, no terminal escapes. On a
// terminal: the count, rewritten in place, cleared at the end.
TEST_F(BatchCli, TheProgressLineIsShownOnlyOnATerminal) {
  const std::string a = Put("a.mdx", Clean(3)), b = Put("b.mdx", Clean(3));
  const CliResult piped = Cli("batch --jobs 1 info -- " + a + " " + b);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.find('\r'), std::string::npos);

  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Standard output a file, standard error the terminal.
    const std::string line = std::string("exec ") + QUARVEL_CLI + " batch --jobs 1 info -- " + a +
                             " " + b + " >" + Path("tty-out.txt");
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(master);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(shown.find("\r\033[K0 of 2 done, " + a), std::string::npos) << shown;
  EXPECT_NE(shown.find("1 of 2 done, " + b + ", about "), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
  EXPECT_EQ(ReadText(Path("tty-out.txt")).find('\r'), std::string::npos);
}

}  // namespace
}  // namespace quarvel::test
