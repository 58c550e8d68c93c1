#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/operations.h"

namespace operations {
namespace {

// Writes all of data, resuming after short writes and interruptions.
// Returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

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

// A new file beside the export, made by us alone (O_EXCL: never an existing
// file, O_NOFOLLOW: never through a link), with the export's own mode, 0666
// before the umask. Returns -1 and sets err on failure.
int CreateTemporary(std::string_view dir, std::string& name, int& err) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = std::string(dir) + "/.viewLogs-" + RandomPart() + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

errors::Error CreateError(const std::string& csvName, std::string_view reason) {
  return errors::Errorf("failed creating file: {}, err: {}", csvName, fmt::format("open {}: {}", csvName, reason));
}

}  // namespace

errors::Status SaveTuningEventLogsTo(std::string_view dir, const std::string& id, const SpooledLogs& tuningLogs) {
  const std::string csvName = std::string(dir) + "/viewLogs-" + id + ".csv";
  // The ID comes from the service; it must name one file inside the log
  // directory, never a path elsewhere or a name the system would cut short.
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    return errors::Fail(CreateError(csvName, "invalid file name"));
  }
  // Only a regular file is replaced. A link planted at the export's name
  // would lead the write elsewhere; a FIFO or a device would take it, or
  // block the tool for good.
  struct stat st {};
  if (::lstat(csvName.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return errors::Fail(CreateError(csvName, "not a regular file"));
  } else if (errno != ENOENT) {
    // A name too long, a directory that cannot be searched: the export
    // could not be made under this name at all.
    return errors::Fail(CreateError(csvName, errors::Reason(errno)));
  }

  // The export is written whole beside its place and then renamed over it,
  // so a failure half-way (a full disk) leaves the earlier export as it was.
  std::string tempName;
  int err = 0;
  const int fd = CreateTemporary(dir, tempName, err);
  if (fd < 0) return errors::Fail(CreateError(csvName, errors::Reason(err)));
  auto abandon = [&](errors::Error e) {
    ::close(fd);
    ::unlink(tempName.c_str());
    return errors::Fail(std::move(e));
  };

  auto written = tuningLogs.WriteCsv([&](std::string_view piece) -> errors::Status {
    if (const int e = WriteAll(fd, piece); e != 0) {
      return errors::Fail(errors::OsError("write", csvName, e));
    }
    return {};
  });
  if (!written) {
    return abandon(errors::Errorf("failed writing file: {}, err: {}", csvName, written.error().Plain()));
  }
  // On the disk before it takes the export's name: after a crash the name
  // holds the earlier export or this one, never a part.
  if (::fsync(fd) != 0) {
    return abandon(errors::Errorf("failed writing file: {}, err: {}", csvName,
                                  errors::OsError("sync", csvName, errno).Plain()));
  }
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tempName.c_str());
    return errors::Fail(
        errors::Errorf("failed closing file: {}, err: {}", csvName, errors::OsError("close", csvName, e).Plain()));
  }
  if (::rename(tempName.c_str(), csvName.c_str()) != 0) {
    const int e = errno;
    ::unlink(tempName.c_str());
    return errors::Fail(
        errors::Errorf("failed closing file: {}, err: {}", csvName, errors::OsError("rename", csvName, e).Plain()));
  }

  fmt::print("Logs saved to: {}\n", csvName);
  fmt::print("\n===================================\n");
  return {};
}

errors::Status SaveTuningEventLogs(const std::string& id, const SpooledLogs& tuningLogs) {
  return SaveTuningEventLogsTo(logs::kLogDirectory, id, tuningLogs);
}

}  // namespace operations
