// Writing a file without ever destroying the old one: the new contents go to
// a temporary file beside it, every write, the flush and the close are
// checked, and only then does the temporary file take the old one's place.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace quarvel {

// `write` puts the new contents on the stream it is given and says whether
// it succeeded. A target that is a symbolic link is followed, so the link
// stays a link; a target that is not a regular file (a device, a pipe) is
// written in place. A new file gets the permissions any new file gets (the
// umask applies), a replaced one keeps its own. On failure the old file is
// left as it was, the temporary file is removed and `error` says why. An
// exception thrown by `write` leaves the same state and then goes on to the
// caller. After the rename the folder is synced, so the new name survives a
// crash; should that sync fail, the new contents are already in place and
// the result is false with `error` saying so.
bool WriteFileSafely(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error);

}  // namespace quarvel
