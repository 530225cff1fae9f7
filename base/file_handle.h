// Owners of open files and file descriptors: each closes what it holds when
// it goes, so no early return and no exception leaves one open.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace quarvel {

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
// A stream opened with fopen, fdopen, fmemopen or tmpfile.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

inline FileHandle OpenFile(const char* path, const char* mode) {
  return FileHandle(std::fopen(path, mode));
}

// Closes the stream now and says whether everything it had buffered was
// written (fclose's result): a writer must know, a reader need not ask.
inline int CloseFile(FileHandle& f) noexcept { return f ? std::fclose(f.release()) : 0; }

struct PipeCloser {
  void operator()(std::FILE* f) const noexcept { pclose(f); }
};
// A stream opened with popen; pclose(p.release()) gives the exit status.
using PipeHandle = std::unique_ptr<std::FILE, PipeCloser>;

// A file descriptor; -1 holds none.
class FdHandle {
 public:
  FdHandle() = default;
  explicit FdHandle(int fd) noexcept : fd_(fd) {}
  FdHandle(FdHandle&& other) noexcept : fd_(other.Release()) {}
  FdHandle& operator=(FdHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  FdHandle(const FdHandle&) = delete;
  FdHandle& operator=(const FdHandle&) = delete;
  ~FdHandle() { Reset(); }

  int Get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Gives the descriptor up, to a stream that now owns it.
  int Release() noexcept { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and returns close's result.
  int Close() noexcept { return fd_ >= 0 ? ::close(Release()) : 0; }

 private:
  int fd_ = -1;
};

// A stream over a descriptor: the stream owns the descriptor once fdopen
// succeeds; when it fails the descriptor stays with `fd`.
inline FileHandle OpenStream(FdHandle& fd, const char* mode) {
  FileHandle f(fdopen(fd.Get(), mode));
  if (f) fd.Release();
  return f;
}

}  // namespace quarvel
