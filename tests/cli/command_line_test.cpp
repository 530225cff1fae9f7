// The command line as a whole: checked before anything runs, exact numbers,
// only regular files read, and texts from a model printed escaped. The real
// binary runs with its arguments given word for word, no shell between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/regular_file.h"
#include "mdx_builder.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;

// What a run left behind. The status keeps its -1 unless the process exits by itself, so a crash
// or a timeout cannot pass for an exit status a test expects.
struct CliResult {
  int status = -1;  // -1: ended by a signal, or stopped after the time bound
  std::string out, err;
  double seconds = 0;
};

// Runs quarvel-cli with `args` in the folder `cwd`; its output goes to files
// outside that folder. A run that outlives `bound` seconds is killed.
CliResult RunCli(const fs::path& cwd, const std::vector<std::string>& args, double bound = 60) {
  // The process id keeps test programs running side by side apart, and the counter keeps the runs
  // within one of them apart.
  static int serial = 0;
  const fs::path base =
      fs::temp_directory_path() /
      ("quarvel-cli-run-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  const std::string outPath = base.string() + ".out", errPath = base.string() + ".err";
  // The pointers go into the strings of args, which outlive the call. The list is built before the
  // fork, so the child has only system calls left to make; execv needs the null pointer as its
  // end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(QUARVEL_CLI));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  CliResult run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Standard input is empty, so a run cannot wait for typing. Output goes to files and not pipes
    // because the parent reads only after the end, and a full pipe would block the child.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The folder changes before execv, so QUARVEL_CLI must be a path that also holds from there.
    // Any failure here ends the child with 127, a status no test expects; _exit keeps it from
    // flushing output buffers copied from the test process.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  for (;;) {
    // WNOHANG returns 0 at once while the child runs, which lets the loop watch the clock. The
    // time is taken on each round, so it is also right for the round that finds the child ended.
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done == pid) {
      run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    // The blocking wait after the kill collects the child, so none is left behind and nothing
    // writes to the output files while they are read. The status stays -1.
    if (run.seconds > bound) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read only once the child has ended, then removed, so a run leaves nothing in the temporary
  // folder.
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

// For failure messages only. The quotes make empty words and blanks visible: load and an empty
// word give 'load' ''. Quotes inside a word are not escaped, so the text is not meant for a shell.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "'" : " '") + a + "'";
  return text;
}

// GoogleTest makes a new object for each test, so each starts with a folder of its own. Runs have
// that folder as their working directory, which is why the tests can pass bare file names.
class CommandLine : public testing::Test {
 protected:
  void Put(const std::string& name, const Bytes& bytes) { folder_.Write(name, bytes); }
  // A set, because a directory is listed in no fixed order. It does not look into subfolders, and
  // the output files of RunCli lie elsewhere, so what it shows is the test's own files and what
  // the binary wrote.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }
  CliResult Cli(const std::vector<std::string>& args, double bound = 60) {
    return RunCli(dir_, args, bound);
  }

  // Must stay declared before dir_, which is initialised from it.
  const TempFolder folder_{"command-line"};
  const fs::path dir_ = folder_.Path();
};

// The smallest model with something to draw: one geoset, three vertices, one face.
Bytes Triangle() {
  MdxBuilder geos;
  geos.Sized(GeosetBody({0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2}));
  return MdxBuilder().Header(4, 800).Chunk("MODL", ModlBody("t")).Chunk("GEOS", geos).Build();
}

// Each line is a usage error somewhere, most of them after commands that
// would write a file or print: none of them runs.
TEST_F(CommandLine, AUsageErrorAnywhereRunsNothingAndWritesNothing) {
  Put("a.mdx", Triangle());
  // The faults are of several kinds: unknown words (Save differs from save by its capital), a
  // command short of an argument, numbers out of range or badly formed, and help or version
  // anywhere but first. An empty word counts as an unknown command.
  const std::vector<std::vector<std::string>> lines = {
      {"load", "a.mdx", "save", "out.mdx", "frobnicate"},
      {"load", "a.mdx", "export", "out.obj", "tree", "info", "Save"},
      {"load", "a.mdx", "save", "out.mdx", "sequence"},
      {"load", "a.mdx", "save", "out.mdx", "decode", "a.mdx"},
      {"load", "a.mdx", "pose", "out.obj", "size", "0x5"},
      {"load", "a.mdx", "save", "out.mdx", "size", "9000x100"},
      {"load", "a.mdx", "save", "out.mdx", "size", "4294967306x4294967306"},
      {"load", "a.mdx", "save", "out.mdx", "sequence", "+1"},
      {"load", "a.mdx", "save", "out.mdx", "frame", "1.5"},
      {"load", "a.mdx", "save", "out.mdx", "frame", "-1"},
      {"load", "a.mdx", "tree", "--help"},
      {"load", "a.mdx", "info", "--version"},
      {"tree", "-h"},
      {"load", "a.mdx", "save", "out.mdx", ""},
      {"load", "a.mdx", "save", "out.mdx", "render", "out.png", "size"},
  };
  // All lines share one folder, so a file written by one of them would fail the later ones as
  // well; the trace names the line that was running.
  for (const auto& line : lines) {
    SCOPED_TRACE(Joined(line));
    const CliResult run = Cli(line);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "") << "something ran";
    EXPECT_NE(run.err, "");
    EXPECT_EQ(Names(), std::set<std::string>{"a.mdx"}) << "a file was written";
  }
  // The same line without its fault runs, and writes.
  const CliResult good =
      Cli({"load", "a.mdx", "save", "out.mdx", "size", "64x48", "sequence", "-1"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(Names(), (std::set<std::string>{"a.mdx", "out.mdx"}));
}

// One word given to one command. Valid means that the run ends with status 0; otherwise it must be
// refused with status 2.
struct NumberCase {
  const char* command;
  const char* word;
  bool valid;
};

TEST_F(CommandLine, NumbersAreReadExactlyOrRefused) {
  // A sequence may be -1 but nothing lower; a frame takes no sign, not even -0; each side of a
  // size runs from 1 to 8192. Leading zeros are allowed, while blanks, a plus sign or anything
  // after the digits is not. The huge values check that a number is refused and not cut:
  // 4294967306 is 2^32 + 10.
  const NumberCase cases[] = {
      {"sequence", "-1", true},
      {"sequence", "0", true},
      {"sequence", "007", true},
      {"sequence", "2147483647", true},
      {"sequence", "-2", false},
      {"sequence", "-0x1", false},
      {"sequence", "+1", false},
      {"sequence", " 1", false},
      {"sequence", "1 ", false},
      {"sequence", "1\n", false},
      {"sequence", "1x", false},
      {"sequence", "", false},
      {"sequence", "-", false},
      {"sequence", "--1", false},
      {"sequence", "2147483648", false},
      {"sequence", "4294967296", false},            // 0 when cut to 32 bits
      {"sequence", "18446744073709551617", false},  // 1 when cut to 64 bits
      {"sequence", "1e3", false},
      {"frame", "0", true},
      {"frame", "2147483647", true},
      {"frame", "-1", false},
      {"frame", "-0", false},
      {"frame", "+0", false},
      {"frame", "1.5", false},
      {"frame", "\t5", false},
      {"frame", "2147483648", false},
      {"frame", "-2147483648", false},
      {"size", "1x1", true},
      {"size", "640x480", true},
      {"size", "8192x8192", true},
      {"size", "8192x1", true},
      {"size", "0x1", false},
      {"size", "1x0", false},
      {"size", "8193x1", false},
      {"size", "1x8193", false},
      {"size", "9000x100", false},
      {"size", "4294967306x4294967306", false},  // 10x10 when cut to 32 bits
      {"size", "18446744073709551626x10", false},
      {"size", "10x", false},
      {"size", "x10", false},
      {"size", "x", false},
      {"size", "10", false},
      {"size", "10x10x10", false},
      {"size", "10X10", false},
      {"size", "10 x10", false},
      {"size", " 10x10", false},
      {"size", "10x10 ", false},
      {"size", "+10x10", false},
      {"size", "-10x10", false},
      {"size", "10x-10", false},
      {"size", "10x+10", false},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " '" + c.word + "'");
    // No model is loaded, so the word alone decides: sequence 2147483647 passes here although
    // hardly a model could have it.
    const CliResult run = Cli({c.command, c.word});
    EXPECT_EQ(run.status, c.valid ? 0 : 2) << run.err;
    if (!c.valid) {
      // The text "quarvel-cli: " has 13 characters, so the message must name the refused command
      // directly after it.
      EXPECT_EQ(run.err.find(c.command), 13u) << run.err;  // "quarvel-cli: size ..."
    }
  }
}

TEST_F(CommandLine, ASizeAtTheLimitRendersAtThatSize) {
  Put("a.mdx", Triangle());
  // The size is changed between the two renders of one run, so the second picture also shows that
  // a later size replaces the earlier one.
  const CliResult run = Cli({"load", "a.mdx", "size", "8192x1", "render", "wide.png", "size",
                             "1x8192", "render", "tall.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The PNG header: width and height, big-endian, at bytes 16 and 20.
  auto side = [&](const std::string& name, int at) {
    const std::string png = ReadText(dir_ / name);
    if (png.size() < 24) return -1;
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(side("wide.png", 16), 8192);
  EXPECT_EQ(side("wide.png", 20), 1);
  EXPECT_EQ(side("tall.png", 16), 1);
  EXPECT_EQ(side("tall.png", 20), 8192);
}

TEST_F(CommandLine, HelpAndVersionCountOnlyAsTheFirstArgument) {
  const CliResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quarvel-cli", 0), 0u) << help.out;
  EXPECT_EQ(Cli({"-h"}).out, help.out);
  // First, whatever follows is not looked at.
  EXPECT_EQ(Cli({"--help", "frobnicate"}).out, help.out);
  const CliResult version = Cli({"--version", "load"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, Cli({"--version"}).out);
  // The first character that is neither a digit nor a dot must be the last one, so the output is a
  // bare version number and its line end.
  EXPECT_EQ(version.out.find_first_not_of("0123456789."), version.out.size() - 1) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
  // Later, they are a command nobody knows, or the name of a file.
  EXPECT_EQ(Cli({"info", "--help"}).status, 2);
  EXPECT_EQ(Cli({"info", "--version"}).status, 2);
  // The word after load is a file name whatever it looks like. The line is therefore well formed,
  // and the run fails with status 1 when it cannot open the file, not with 2.
  const CliResult absent = Cli({"load", "--help"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("cannot open --help"), std::string::npos) << absent.err;
  // With a file of that name in place, the same kind of line loads it.
  Put("--version", Triangle());
  const CliResult loaded = Cli({"load", "--version", "info"});
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out.rfind("version: 800\ngeosets: 1\n", 0), 0u) << loaded.out;
  // Nothing at all is a usage error too.
  const CliResult none = Cli({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("usage:"), std::string::npos);
}

// Made in the test's own folder: a folder and a pipe with a model's name.
TEST_F(CommandLine, LoadAndImportReadOnlyRegularFiles) {
  Put("a.mdx", Triangle());
  fs::create_directories(dir_ / "folder.mdx");
  // Opening a pipe for reading normally waits until someone opens it for writing, and here nobody
  // does.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mdx").c_str(), 0600), 0);
  // The target is relative to the link's own folder. The expected reason is the folder's, so it is
  // the target that gets judged and not the link.
  fs::create_symlink("folder.mdx", dir_ / "link-to-folder.mdx");
  const struct {
    const char* command;
    const char* name;
    const char* reason;
  } cases[] = {
      {"load", "folder.mdx", "is a directory"},
      {"load", "link-to-folder.mdx", "is a directory"},
      {"load", "pipe.mdx", "not a regular file"},
      {"import", "folder.mdx", "is a directory"},
      {"import", "pipe.mdx", "not a regular file"},
  };
  // Taken once all the fixtures exist. Each line ends with a save, so a run that went on after the
  // failed read would add out.mdx to the names.
  const std::set<std::string> before = Names();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.name);
    // A pipe nobody writes to would keep a reader waiting: the bound ends it.
    const std::vector<std::string> line =
        std::string(c.command) == "load"
            ? std::vector<std::string>{"load", c.name, "save", "out.mdx"}
            : std::vector<std::string>{"load", "a.mdx", "import", c.name, "save", "out.mdx"};
    // A run that hung on the pipe would be killed after 10 seconds and report -1, failing the
    // status check instead of stalling the whole test program.
    const CliResult run = Cli(line, 10);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_LT(run.seconds, 10);
    EXPECT_EQ(run.err, "quarvel-cli: cannot open " + std::string(c.name) + ": " + c.reason + "\n");
    EXPECT_EQ(Names(), before) << "the run went on after the error";
  }
  // A link to a model is followed.
  fs::create_symlink("a.mdx", dir_ / "link.mdx");
  const CliResult linked = Cli({"load", "link.mdx", "info"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out.rfind("version: 800\n", 0), 0u);
}

TEST_F(CommandLine, AFileLargerThanAModelCanBeIsRefusedUnread) {
  // Sparse: the size of a file the header could not count, no bytes on disk.
  const fs::path big = dir_ / "big.mdx";
  { std::ofstream(big).put('M'); }
  // One byte past the limit. The braces around the stream above close the file first, so nothing
  // is written after the size is set. The expected message gives that size as 2147483648, which
  // makes 2147483647 the largest allowed.
  fs::resize_file(big, kMaxModelFileBytes + 1);
  // The bound of 20 seconds only stops a run that hangs; the 5 seconds checked below are what tell
  // a refusal by size from one made after reading.
  const CliResult run = Cli({"load", "big.mdx", "save", "out.mdx"}, 20);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_LT(run.seconds, 5) << "read before it was refused";
  EXPECT_NE(run.err.find("cannot open big.mdx: too large: 2147483648 bytes"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.mdx"));
}

TEST_F(CommandLine, ReadRegularFileReadsUpToItsLimitExactly) {
  // The zero, 0xFF and line end bytes would show a read that stops at a zero or translates text.
  const Bytes ten = {'M', 'D', 'L', 'X', 0, 1, 2, 0xFF, '\n', 9};
  Put("ten", ten);
  std::vector<char> bytes;
  std::string error;
  const std::string path = (dir_ / "ten").string();
  // The limit is inclusive: ten bytes pass at 10 and are refused at 9.
  ASSERT_TRUE(ReadRegularFile(path.c_str(), 10, bytes, error)) << error;
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), ten);
  EXPECT_FALSE(ReadRegularFile(path.c_str(), 9, bytes, error));
  EXPECT_EQ(error, "too large: 10 bytes, more than the 9 it can be");
  Put("empty", {});
  const std::string empty = (dir_ / "empty").string();
  // An empty file is no error, even with a limit of 0. The vector is the one used for the ten
  // bytes before, so the call must leave none of them in it.
  ASSERT_TRUE(ReadRegularFile(empty.c_str(), 0, bytes, error)) << error;
  EXPECT_TRUE(bytes.empty());
  fs::create_directories(dir_ / "d");
  ASSERT_EQ(::mkfifo((dir_ / "p").c_str(), 0600), 0);
  EXPECT_FALSE(ReadRegularFile((dir_ / "d").c_str(), 100, bytes, error));
  EXPECT_EQ(error, "is a directory");
  // This call runs in the test process with no time bound, so waiting on the pipe would hang the
  // test.
  EXPECT_FALSE(ReadRegularFile((dir_ / "p").c_str(), 100, bytes, error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_FALSE(ReadRegularFile((dir_ / "none").c_str(), 100, bytes, error));
  // The error is the reason alone, here in the system's own words; the command line puts "cannot
  // open" and the file name before it.
  EXPECT_EQ(error, std::strerror(ENOENT));
}

// Whether `text` holds a byte that a terminal takes as a control: below
// 0x20 (but the line ends) or 0x7F.
bool HasControlBytes(const std::string& text) {
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and so count as below 0x20. The
    // cast keeps such letters out of the controls.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
  }
  return false;
}

TEST_F(CommandLine, TexturePathsAndNamesPrintEscaped) {
  MdxBuilder texs;
  // The first literal is split after \x07 because a hex escape takes every hex digit that follows,
  // and the "a" of "and" would become part of it.
  for (std::string_view path :
       {std::string_view("bell\x07"
                         "and\ttab\\x.blp"),
        std::string_view("\x1b]0;owned\x07\x1b[2J\x1b[31mred.blp"), std::string_view("del\x7f.blp"),
        std::string_view("caf\xc3\xa9.blp")})
    texs.I32(0).Text(path, 256).I32s({0, 0});
  Put("m.mdx", MdxBuilder()
                   .Header(4, 800)
                   .Chunk("MODL", ModlBody("name\x1b[1m"))
                   .Chunk("TEXS", texs)
                   .Build());
  // The textures command runs first, so its four lines open the output and can be found by index;
  // the tree follows.
  const CliResult run = Cli({"load", "m.mdx", "textures", "tree"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Checked on the whole output, so a control byte let through anywhere in the tree fails too, not
  // just one in the lines compared below.
  EXPECT_FALSE(HasControlBytes(run.out)) << run.out;
  EXPECT_FALSE(HasControlBytes(run.err)) << run.err;
  std::vector<std::string> lines;
  std::stringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u);
  // A control byte prints as \x and two hex digits, so a tab is \x09. A backslash is doubled,
  // which keeps a path that really holds the characters \x07 apart from one that holds the byte.
  EXPECT_EQ(lines[0].rfind("0: bell\\x07and\\x09tab\\\\x.blp: missing (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("1: \\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred.blp: missing (", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[2].rfind("2: del\\x7f.blp: missing (", 0), 0u) << lines[2];
  // Bytes from 0x80 up are kept: they are the file's own letters.
  EXPECT_EQ(lines[3].rfind("3: caf\xc3\xa9.blp: missing (", 0), 0u) << lines[3];
  // The tree after them shows the name the same way.
  EXPECT_NE(run.out.find("\n      name\\x1b[1m\n"), std::string::npos) << run.out;
}

TEST_F(CommandLine, UnknownWordsAreEchoedEscaped) {
  const CliResult run = Cli({"\x1b[2Jwipe"});
  EXPECT_EQ(run.status, 2);
  // The message goes to standard error, and the match includes the line end, so the first line
  // must hold the escaped word and nothing more.
  EXPECT_EQ(run.err.rfind("quarvel-cli: unknown command '\\x1b[2Jwipe'\n", 0), 0u) << run.err;
  EXPECT_FALSE(HasControlBytes(run.err));
}

}  // namespace
}  // namespace quarvel::test
