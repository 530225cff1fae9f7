#include "base/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "base/file_handle.h"

namespace quarvel {

namespace {

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The file a path finally names, following symbolic links; for a link that
// points nowhere yet, the path it points to.
std::string ResolveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char buf[PATH_MAX];
    ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
    if (n < 0) return target;
    std::string link(buf, static_cast<std::size_t>(n));
    if (link.empty() || link[0] != '/') {
      auto slash = target.rfind('/');
      link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
    target = link;
  }
  return target;
}

bool WriteInPlace(const std::string& path, const std::function<bool(std::FILE*)>& write,
                  std::string& error) {
  FileHandle f = OpenFile(path.c_str(), "wb");
  if (!f) {
    error = Reason("cannot open " + path, errno);
    return false;
  }
  errno = 0;
  bool ok = write(f.get()) && !std::ferror(f.get());
  int err = errno;
  if (std::fflush(f.get()) != 0) ok = false, err = errno;
  if (CloseFile(f) != 0) ok = false, err = errno;
  if (!ok) error = Reason("cannot write " + path, err ? err : EIO);
  return ok;
}

// Six letters or digits nobody can guess, for a temporary file's name: as
// long as mkstemp's, so any name that could be saved before still can.
std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // No entropy yet (early boot): the clock and a counter still make the
    // name unlikely to be taken, and O_EXCL makes a clash harmless.
    static std::uint64_t counter = 0;
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (++counter * 0x9E3779B97F4A7C15u) ^ static_cast<std::uint64_t>(getpid());
  }
  std::string s;
  for (int i = 0; i < 6; ++i, bits /= 62) s += kLetters[bits % 62];
  return s;
}

// The temporary file beside the target: removed when it goes, unless it
// has taken the target's place.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  // Creates a new file under `prefix` and a random ending. Created as any
  // new file, so the kernel applies the umask (or the folder's default
  // ACL); the process umask is never touched, since another thread may be
  // creating files meanwhile.
  FdHandle Create(const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = prefix + RandomSuffix();
      FdHandle fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd) {
        path_ = std::move(path);
        return fd;
      }
      if (errno != EEXIST) break;
    }
    return FdHandle();
  }
  const std::string& Path() const { return path_; }
  void Kept() { path_.clear(); }

 private:
  std::string path_;
};

// A folder as a message names it: absolute, as "." or a path relative to a
// current folder the user never sees would name nothing they can find.
std::string ShownFolder(const std::string& folder) {
  std::error_code ec;
  std::string shown = std::filesystem::absolute(folder, ec).lexically_normal().string();
  if (ec || shown.empty()) return folder == "." ? std::string("the current folder") : folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

// Makes a rename in `folder` survive a crash.
int SyncFolder(const std::string& folder) {
  FdHandle dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  // Some file systems cannot sync a folder; there is nothing more to do.
  if (fsync(dir.Get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error) {
  const std::string target = ResolveTarget(path);
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, write, error);

  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  TempFile temp;
  FdHandle fd =
      temp.Create((slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." +
                  name + ".");
  if (!fd) {
    const int err = errno;
    error = Reason("cannot create a temporary file in " + ShownFolder(folder), err);
    return false;
  }
  if (exists) {
    // The new file takes the old one's owner where allowed, then its
    // permissions (in this order: a change of owner clears set-user-ID).
    (void)!fchown(fd.Get(), st.st_uid, st.st_gid);
    fchmod(fd.Get(), st.st_mode & 07777);
  }

  FileHandle f = OpenStream(fd, "wb");
  if (!f) {
    error = Reason("cannot write " + temp.Path(), errno);
    return false;
  }
  errno = 0;
  bool ok = write(f.get()) && !std::ferror(f.get());  // what it throws goes on, after the clean-up
  int err = errno;
  if (ok && std::fflush(f.get()) != 0) ok = false, err = errno;
  if (ok && fsync(fileno(f.get())) != 0 && errno != EINVAL) ok = false, err = errno;
  if (CloseFile(f) != 0 && ok) ok = false, err = errno;
  if (ok && std::rename(temp.Path().c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    error = Reason("cannot write " + path, err ? err : EIO);
    return false;
  }
  temp.Kept();
  if (const int syncErr = SyncFolder(folder)) {
    error = Reason("wrote " + path + " but cannot sync its folder " + ShownFolder(folder), syncErr);
    return false;
  }
  return true;
}

}  // namespace quarvel
