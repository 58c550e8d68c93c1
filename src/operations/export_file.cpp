#include "operations/export_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "logs/write_all.h"
#include "text/path.h"
#include "text/visible.h"

namespace operations {
namespace {

// Twelve random letters and digits for a temporary name.
std::string RandomPart() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[12];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the system's randomness the clock and the process still
    // differ from one try to the next; O_EXCL keeps a clash harmless.
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (static_cast<uint64_t>(::getpid()) << 32);
    for (unsigned char& b : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string out;
  for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
  return out;
}

}  // namespace

errors::Error ExportCreateError(const std::string& path, std::string_view reason) {
  return errors::Errorf("failed creating file: {}, err: {}", path, fmt::format("open {}: {}", path, reason));
}

ExportFile::ExportFile(std::string path) : path_(std::move(path)), shown_(text::Visible(path_)) {}

ExportFile::~ExportFile() { abandon(); }

void ExportFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

errors::Status ExportFile::Create() {
  // Only a regular file is replaced. A link planted at the export's name
  // would lead the write elsewhere; a FIFO or a device would take it, or
  // block the tool for good.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return errors::Fail(ExportCreateError(shown_, "not a regular file"));
  } else if (errno != ENOENT) {
    // A name too long, a directory that cannot be searched: the export
    // could not be made under this name at all.
    return errors::Fail(ExportCreateError(shown_, errors::Reason(errno)));
  }
  const std::string dir = text::DirectoryOf(path_);
  int err = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Named after the target, cut short so that a long target name that
    // fits does not make a temporary name that does not.
    std::string name = dir + "/." + std::string(text::BaseName(path_).substr(0, 32)) + "-" + RandomPart() + ".tmp";
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      tempPath_ = std::move(name);
      return {};
    }
    err = errno;
    if (err != EEXIST) break;
  }
  return errors::Fail(ExportCreateError(shown_, errors::Reason(err)));
}

errors::Status ExportFile::Write(std::string_view piece) {
  if (const int err = logs::WriteAll(fd_, piece); err != 0) {
    abandon();
    return errors::Fail(
        errors::Errorf("failed writing file: {}, err: {}", shown_, errors::OsError("write", shown_, err).Plain()));
  }
  return {};
}

errors::Status ExportFile::Close() {
  // On the disk before it takes the export's name: after a crash the name
  // holds the earlier export or this one, never a part.
  if (::fsync(fd_) != 0) {
    const int err = errno;
    abandon();
    return errors::Fail(
        errors::Errorf("failed writing file: {}, err: {}", shown_, errors::OsError("sync", shown_, err).Plain()));
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    abandon();
    return errors::Fail(
        errors::Errorf("failed closing file: {}, err: {}", shown_, errors::OsError("close", shown_, err).Plain()));
  }
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    abandon();
    return errors::Fail(
        errors::Errorf("failed closing file: {}, err: {}", shown_, errors::OsError("rename", shown_, err).Plain()));
  }
  tempPath_.clear();
  return {};
}

}  // namespace operations
