/*
 * Replaces a file as a whole: the new content goes to a temporary file beside the target, is
 * flushed and synced, and only then renamed over it, so a write that fails leaves the old content
 * in place. Symbolic links are followed first, so the rename replaces the file and not the link to
 * it.
 */
#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quarvel {

namespace {

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The file a path finally names, following symbolic links; for a link that
// points nowhere yet, the path it points to.
std::string ResolveTarget(const std::string& path) {
  std::string target = path;
  // The bound ends a walk through links that point at each other in a circle.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char buf[PATH_MAX];
    ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
    if (n < 0) return target;
    std::string link(buf, static_cast<std::size_t>(n));
    if (link.empty() || link[0] != '/') {
      // A relative link counts from the folder of the link itself: "a/b" pointing to "c" gives
      // "a/c".
      auto slash = target.rfind('/');
      link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
    target = link;
  }
  return target;
}

bool WriteInPlace(const std::string& path, const std::function<bool(std::FILE*)>& write,
                  std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = Reason("cannot open " + path, errno);
    return false;
  }
  bool ok = write(f) && !std::ferror(f);
  int err = errno;
  if (std::fflush(f) != 0) ok = false, err = errno;
  if (std::fclose(f) != 0) ok = false, err = errno;
  if (!ok) error = Reason("cannot write " + path, err ? err : EIO);
  return ok;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error) {
  const std::string target = ResolveTarget(path);
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  // A rename would put a regular file where a device or pipe stood, so these are opened and
  // written directly.
  if (exists && !S_ISREG(st.st_mode)) return WriteInPlace(target, write, error);

  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // In the target's own folder, since rename cannot move a file to another file system.
  std::string temp = (slash == std::string::npos ? std::string() : folder + "/") + "." + name + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = Reason("cannot create a temporary file in " + folder, errno);
    return false;
  }
  // The new file gets the old one's permissions, or those a new file gets.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once; 022 gives mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  if (exists) (void)!fchown(fd, st.st_uid, st.st_gid);  // kept where allowed

  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    error = Reason("cannot write " + temp, errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  // Clears what fchown may have left, so the message does not blame the write for it.
  errno = 0;
  bool ok = write(f) && !std::ferror(f);
  int err = errno;
  if (ok && std::fflush(f) != 0) ok = false, err = errno;
  // EINVAL means that this kind of file cannot be synced, which is no failed write.
  if (ok && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false, err = errno;
  // Closes after a failure too, but keeps the first error.
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    unlink(temp.c_str());
    error = Reason("cannot write " + path, err ? err : EIO);
  }
  return ok;
}

}  // namespace quarvel
