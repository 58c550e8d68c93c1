/*
 * Moves file content between disk, memory and descriptors in independent calls that share no state
 * and hand I/O failures back as return values.
 */
#include "common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  // An empty file sets failbit on buf, not on in, so it still gives an empty string instead of
  // nullopt.
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buf.str();
}

bool CopyFileTo(const std::string& path, int fd) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string buffer(size_t{1} << 20, '\0');
  bool ok = true;
  while (ok) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // One write may take only part of the piece: if 65536 of 1048576 bytes go out, the next write
    // starts at offset 65536.
    for (ssize_t sent = 0; ok && sent < got;) {
      const ssize_t n = write(fd, buffer.data() + sent, static_cast<size_t>(got - sent));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) sent += n;
    }
  }
  close(in);
  return ok;
}

std::string WriteFileAtomically(const std::string& path, const std::string& content) {
  // The process ID keeps writers in different processes off each other's sibling.
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + tmp + ": " + std::strerror(errno);
    out << content;
    // Flushing here brings buffered write errors out before the check; the block's end then closes
    // the file ahead of the rename.
    out.flush();
    if (!out) return "cannot write " + tmp;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = "cannot rename " + tmp + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return err;
  }
  return {};
}

std::string AppendLine(const std::string& path, std::string line) {
  line.push_back('\n');
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  ssize_t n = write(fd, line.data(), line.size());
  // close may overwrite errno, so the write's value is kept for the message.
  int saved = errno;
  close(fd);
  if (n < 0) return "cannot write " + path + ": " + std::strerror(saved);
  // A short write is reported, not continued, since another process's line could land before the
  // rest.
  if (static_cast<size_t>(n) != line.size()) return "short write to " + path;
  return {};
}

}  // namespace sim
