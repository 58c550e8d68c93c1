/*
 * Collects a descriptor's bytes in a string, chunk by chunk, and gives up once they pass a limit.
 */
#include "io/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace io {

errors::Result<std::string> ReadUpTo(int fd, std::string_view name, size_t limit) {
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errors::Fail(errors::OsError("read", name, errno));
    if (n == 0) return content;
    content.append(buf, static_cast<size_t>(n));
    // Checked after the append, so exactly limit bytes pass and content may overshoot by up to one
    // buffer.
    if (content.size() > limit) return errors::Fail(errors::Errorf("{}: larger than {} bytes", name, limit));
  }
}

errors::Result<std::string> ReadFileUpTo(const std::string& path, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::Fail(errors::OsError("open", path, errno));
  // Held, not returned at once, so that fd is closed on failure too.
  auto content = ReadUpTo(fd, path, limit);
  ::close(fd);
  return content;
}

}  // namespace io
