#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quarvel {

namespace {

// Whether what `st` describes may be read whole; else says why.
bool Readable(const struct stat& st, std::uint64_t limit, std::string& error) {
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limit) {
    error = "too large: " + std::to_string(size) + " bytes, more than the " +
            std::to_string(limit) + " it can be";
    return false;
  }
  return true;
}

}  // namespace

FileHandle OpenRegularFile(const char* path, std::uint64_t limit, std::string& error,
                           std::uint64_t* size) {
  // Looked at by name first, so a device is never opened (opening one can
  // act), then again once open, in case the name was changed in between.
  struct stat st;
  if (::stat(path, &st) != 0) {
    error = std::strerror(errno);
    return {};
  }
  if (!Readable(st, limit, error)) return {};
  // Without O_NONBLOCK, opening a pipe waits for a writer.
  FdHandle fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::fstat(fd.Get(), &st) != 0) {
    error = std::strerror(errno);
    return {};
  }
  if (!Readable(st, limit, error)) return {};
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags == -1 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
    error = std::strerror(errno);
    return {};
  }
  FileHandle in = OpenStream(fd, "rb");
  if (!in) {
    error = std::strerror(errno);
    return {};
  }
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return in;
}

bool ReadRegularFile(const char* path, std::uint64_t limit, std::vector<char>& bytes,
                     std::string& error) {
  std::uint64_t size = 0;
  const FileHandle in = OpenRegularFile(path, limit, error, &size);
  if (!in) return false;
  // What the file held when it was opened: bytes added since are not read.
  bytes.resize(static_cast<std::size_t>(size));
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
  if (std::ferror(in.get())) {
    error = std::strerror(errno);
    return false;
  }
  bytes.resize(got);
  return true;
}

}  // namespace quarvel
