// quarvel-cli batch: each file runs in a worker process of its own (a fork
// that runs `load FILE` and the commands), so no model is shared between
// files and a worker that dies takes only its own file with it. Each worker's output is held until
// every file before it has been printed.
#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tree/tree_store.h"

namespace quarvel::cli {
namespace {

constexpr char kBatchUsage[] =
    "usage: quarvel-cli batch [--jobs N] COMMAND... -- FILE...\n"
    "  runs the COMMANDs on each FILE with a model and tree of its own, as if load FILE came\n"
    "  first; {} in an argument stands for FILE without its extension (render {}.png);\n"
    "  every output line is prefixed with FILE: and the files come in the order given.\n"
    "  --jobs N          runs N files at a time, 1 to 1024 (the number of cores until set)\n";

constexpr std::int64_t kMaxJobs = 1024;

int UsageError(const std::string& why) {
  std::fprintf(stderr, "quarvel-cli: batch: %s\n%s", why.c_str(), kBatchUsage);
  return 2;
}

std::string Shown(std::string_view text) {
  std::string out;
  AppendEscapedText(out, text);
  return out;
}

// One file's run.
struct Job {
  std::string file;
  std::vector<std::string> words;  // the worker's command line
  pid_t pid = -1;
  int out = -1, err = -1;  // the read ends of the worker's pipes
  std::string outText, errText;
  std::string failure;  // said under the file's name after its own output
  int status = 0;
  bool done = false;
};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts the worker of `job`: a fork that runs the file's command line
// itself, without the cost of starting the program again; false with
// job.failure set when it cannot.
bool Start(Job& job, CommandLineRun run) {
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    job.failure = std::string("cannot start a worker: ") + std::strerror(errno);
    return false;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    job.failure = std::string("cannot start a worker: ") + std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  job.pid = ::fork();
  if (job.pid == 0) {
    // The worker: its output into the pipes, the batch's other pipes shut.
    if (::dup2(outPipe[1], STDOUT_FILENO) < 0 || ::dup2(errPipe[1], STDERR_FILENO) < 0) ::_exit(1);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    int status = 1;
    std::vector<char*> argv;
    for (std::string& w : job.words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
      status = run(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quarvel-cli: %s\n", e.what());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing of the batch's own state is torn down in the worker.
    ::_exit(status);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (job.pid < 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    job.failure = std::string("cannot start a worker: ") + std::strerror(errno);
    return false;
  }
  job.out = outPipe[0];
  job.err = errPipe[0];
  return true;
}

// One read of what poll said is there (a second could wait); at the end
// of the stream the pipe is closed.
void Drain(int& fd, std::string& text) {
  char buffer[65536];
  ssize_t n;
  do n = ::read(fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  else
    CloseFd(fd);
}

// Every line of `text` prefixed; a last line without its newline gets one.
void PrintPrefixed(std::FILE* to, const std::string& prefix, const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::fwrite(prefix.data(), 1, prefix.size(), to);
    std::fwrite(text.data() + start, 1, end - start, to);
    std::fputc('\n', to);
    start = end + 1;
  }
}

// The line on a terminal that says how far the batch is.
class Progress {
 public:
  explicit Progress(std::size_t total)
      : shown_(::isatty(STDERR_FILENO) == 1),
        total_(total),
        start_(std::chrono::steady_clock::now()) {}

  void Clear() {
    if (shown_ && drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

  void Draw(std::size_t done, const std::string& current) {
    if (!shown_ || done >= total_) return;
    std::string line =
        "\r\033[K" + std::to_string(done) + " of " + std::to_string(total_) + " done, " + current;
    if (done > 0) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      const long left =
          std::lround(elapsed / static_cast<double>(done) * static_cast<double>(total_ - done));
      line += ", about " + std::to_string(left) + " s left";
    }
    std::fputs(line.c_str(), stderr);
    drawn_ = true;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
};

bool ReadJobs(std::string_view text, std::int64_t& out) {
  if (text.empty() || text[0] == '-') return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end && out >= 1 && out <= kMaxJobs;
}

}  // namespace

std::string Substituted(std::string_view word, std::string_view file) {
  const std::size_t slash = file.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = file.rfind('.');
  // A name's leading dot (".hidden") is no extension.
  const std::string_view stem =
      dot != std::string_view::npos && dot > nameStart ? file.substr(0, dot) : file;
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '{' && i + 1 < word.size() && word[i + 1] == '}') {
      out += stem;
      ++i;
    } else {
      out += word[i];
    }
  }
  return out;
}

std::string WorkerEndText(int waitStatus) {
  if (WIFEXITED(waitStatus)) return {};
  if (WIFSIGNALED(waitStatus)) {
    const int signal = WTERMSIG(waitStatus);
    const char* name = ::strsignal(signal);
    return "error: the worker stopped on signal " + std::to_string(signal) +
           (name ? std::string(" (") + name + ")" : std::string());
  }
  return "error: the worker stopped";
}

int RunBatch(int argc, char** argv, CommandLineCheck check, CommandLineRun run) {
  int i = 2;
  std::int64_t jobCount = std::max(1u, std::thread::hardware_concurrency());
  if (i < argc && !std::strcmp(argv[i], "--jobs")) {
    if (i + 1 >= argc) return UsageError("--jobs needs N");
    if (!ReadJobs(argv[i + 1], jobCount))
      return UsageError("--jobs wants a whole number from 1 to " + std::to_string(kMaxJobs) +
                        ", not '" + Shown(argv[i + 1]) + "'");
    i += 2;
  }
  int separator = i;
  while (separator < argc && std::strcmp(argv[separator], "--") != 0) ++separator;
  if (separator == argc) return UsageError("no -- before the files");
  if (separator == i) return UsageError("no COMMAND before --");
  if (separator + 1 == argc) return UsageError("no FILE after --");

  // Every file's command line is checked before the first worker starts.
  std::vector<Job> jobs;
  for (int f = separator + 1; f < argc; ++f) {
    Job& job = jobs.emplace_back();
    job.file = argv[f];
    job.words = {argv[0], "load", job.file};
    for (int w = i; w < separator; ++w) job.words.push_back(Substituted(argv[w], job.file));
  }
  // No two runs write one name (the same file given twice, or an output
  // name without {}): what one of them wrote would be lost.
  std::map<std::string, std::size_t> writers;  // output name -> the job whose run writes it
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    Job& job = jobs[j];
    std::vector<char*> words;
    for (std::string& w : job.words) words.push_back(w.data());
    words.push_back(nullptr);
    std::vector<std::string> outputs;
    if (!check(static_cast<int>(job.words.size()), words.data(), outputs)) return 2;
    for (const std::string& out : outputs) {
      const auto [at, added] = writers.emplace(out, j);
      if (!added && at->second != j)
        return UsageError("'" + Shown(out) + "' would be written for both '" +
                          Shown(jobs[at->second].file) + "' and '" + Shown(job.file) +
                          "': put {} in its name");
    }
  }

  // A reader gone away ends the batch through the failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  Progress progress(jobs.size());
  std::size_t next = 0, printed = 0, running = 0, done = 0;
  int status = 0;
  const std::size_t workers = static_cast<std::size_t>(jobCount);
  progress.Draw(0, Shown(jobs[0].file));
  while (printed < jobs.size()) {
    while (running < workers && next < jobs.size()) {
      Job& job = jobs[next++];
      if (Start(job, run)) {
        ++running;
      } else {
        job.status = 1;
        job.done = true;
        ++done;
      }
      progress.Clear();
      progress.Draw(done, Shown(job.file));
    }
    // The files whose turn has come, in order.
    while (printed < jobs.size() && jobs[printed].done) {
      Job& job = jobs[printed++];
      progress.Clear();
      const std::string prefix = Shown(job.file) + ": ";
      PrintPrefixed(stdout, prefix, job.outText);
      std::fflush(stdout);
      PrintPrefixed(stderr, prefix, job.errText);
      if (!job.failure.empty()) PrintPrefixed(stderr, prefix, job.failure);
      status = std::max(status, job.status);
      std::string().swap(job.outText);
      std::string().swap(job.errText);
      if (next > 0) progress.Draw(done, Shown(jobs[next - 1].file));
    }
    if (running == 0) continue;

    std::vector<pollfd> fds;
    std::vector<std::pair<Job*, int*>> owners;
    for (std::size_t j = printed; j < next; ++j) {
      for (int* fd : {&jobs[j].out, &jobs[j].err})
        if (*fd >= 0) {
          fds.push_back({*fd, POLLIN, 0});
          owners.emplace_back(&jobs[j], fd);
        }
    }
    if (!fds.empty() && ::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
      std::perror("quarvel-cli: batch");
      return 1;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (!fds[k].revents) continue;
      Job& job = *owners[k].first;
      Drain(*owners[k].second, owners[k].second == &job.out ? job.outText : job.errText);
    }
    // A worker whose pipes are both closed has ended or is about to.
    for (std::size_t j = printed; j < next; ++j) {
      Job& job = jobs[j];
      if (job.done || job.pid < 0 || job.out >= 0 || job.err >= 0) continue;
      int wait = 0;
      while (::waitpid(job.pid, &wait, 0) < 0 && errno == EINTR) {
      }
      job.failure = WorkerEndText(wait);
      job.status = job.failure.empty() ? WEXITSTATUS(wait) : 1;
      job.done = true;
      --running;
      ++done;
    }
  }
  progress.Clear();
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quarvel-cli: cannot write the output: %s\n", std::strerror(errno));
    return std::max(status, 1);
  }
  return status;
}

}  // namespace quarvel::cli
