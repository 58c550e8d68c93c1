#include "logs/log.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "errors/error.h"
#include "logs/log_file.h"
#include "logs/write_all.h"

namespace logs {

namespace {

std::atomic<int> g_fd{-1};
std::mutex g_write_mutex;
std::atomic<FatalHook> g_fatal_hook{nullptr};
thread_local std::string* t_held = nullptr;

// Writes every part, continuing after short writes.
void writeParts(int fd, iovec* parts, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto left = static_cast<size_t>(n);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
}

std::string_view baseName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The standard logger: date, time, message, on standard error.
void standardLog(std::string_view message) {
  std::string line = LocalStamp() + " " + std::string(message);
  if (line.empty() || line.back() != '\n') line += '\n';
  WriteAll(2, line);
}

[[noreturn]] void endProcess() {
  if (auto hook = g_fatal_hook.load()) hook();
  std::fflush(nullptr);
  ::_exit(1);
}

[[noreturn]] void fatalBeforeLoggers(std::string_view message) {
  standardLog(message);
  endProcess();
}

// The path without the extension of its last element (from its last dot).
std::string_view withoutExtension(std::string_view path) {
  for (size_t i = path.size(); i > 0 && path[i - 1] != '/'; --i) {
    if (path[i - 1] == '.') return path.substr(0, i - 1);
  }
  return path;
}

// The last element of a path, trailing slashes ignored; "." for an empty path.
std::string lastElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return std::string(path);
}

// Checks that path names a directory we can use.
errors::Status validateDirectory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errors::Fail(errors::OsError("stat", path, errno));
  if (!S_ISDIR(st.st_mode)) return errors::Fail(errors::New("not a directory"));
  return {};
}

// One line on standard error when the log goes to the working directory for
// a reason the operator would not expect (the plain lack of permission, as
// for a user who is not root, goes without a word).
void sayFallback(std::string_view place, std::string_view why, std::string_view fileName) {
  standardLog(fmt::format("Cannot use {} for the log: {}; writing it to {} in the working directory", place, why,
                          fileName));
}

bool createDirectory(const std::string& path, bool fatalOnPermissions, std::string_view fileName) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // Create every missing parent; the directory must be searchable, so 0755.
    std::error_code ec;
    std::filesystem::path p(path);
    std::filesystem::path built;
    for (const auto& part : p) {
      built /= part;
      if (::mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) {
        int err = errno;
        if ((err == EACCES || err == EPERM) && !fatalOnPermissions) return false;
        // A read-only /var/log is a host like any other: the working
        // directory serves as it does without permission.
        if (err == EROFS && !fatalOnPermissions) {
          sayFallback(path, errors::OsError("mkdir", built.string(), err).Plain(), fileName);
          return false;
        }
        fatalBeforeLoggers(fmt::format("Failed to create the target directory {}, error: {}\n", path,
                                       errors::OsError("mkdir", built.string(), err).Plain()));
      }
    }
  }
  if (auto ok = validateDirectory(path); !ok) {
    LogFatal(fmt::format("{} is not a valid directory, error: {}\n", path, ok.error().Plain()));
  }
  return true;
}

}  // namespace

const Logger InfoLog{"INFO: "};
const Logger WarnLog{"WARNING: "};
const Logger ErrorLog{"ERROR: "};

std::string LocalStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

HoldLines::HoldLines(std::string& into) : previous_(std::exchange(t_held, &into)) {}

HoldLines::~HoldLines() { t_held = previous_; }

void WriteHeldLines(std::string_view lines) {
  int fd = g_fd.load();
  if (fd < 0 || lines.empty()) return;
  std::lock_guard lock(g_write_mutex);
  WriteAll(fd, lines);
}

void Logger::Print(std::string_view message, std::source_location where) const {
  int fd = g_fd.load();
  if (fd < 0) return;
  std::string head = fmt::format("{}{} {}:{}: ", prefix_, LocalStamp(), baseName(where.file_name()), where.line());
  const bool needsEnd = message.empty() || message.back() != '\n';
  if (t_held != nullptr) {
    t_held->append(head).append(message);
    if (needsEnd) t_held->push_back('\n');
    return;
  }
  // One write for the whole line, without copying the message: a logged
  // table of request logs can be tens of megabytes.
  iovec parts[3] = {{head.data(), head.size()},
                    {const_cast<char*>(message.data()), message.size()},
                    {const_cast<char*>("\n"), needsEnd ? size_t{1} : size_t{0}}};
  std::lock_guard lock(g_write_mutex);
  writeParts(fd, parts, 3);
}

Logger::Line Logger::Start(std::source_location where) const {
  int fd = g_fd.load();
  if (fd < 0) return Line(-1, {}, nullptr);
  std::string head = fmt::format("{}{} {}:{}: ", prefix_, LocalStamp(), baseName(where.file_name()), where.line());
  if (t_held == nullptr) g_write_mutex.lock();
  return Line(fd, std::move(head), t_held);
}

Logger::Line::Line(int fd, std::string head, std::string* held) : fd_(fd), held_(held), buffer_(std::move(head)) {}

void Logger::Line::Append(std::string_view piece) {
  if (fd_ < 0 || piece.empty()) return;
  buffer_ += piece;
  last_ = piece.back();
  constexpr size_t kPiece = size_t{1} << 20;
  if (buffer_.size() >= kPiece) flush();
}

void Logger::Line::flush() {
  if (held_ != nullptr) {
    held_->append(buffer_);
  } else {
    WriteAll(fd_, buffer_);
  }
  buffer_.clear();
}

Logger::Line::~Line() {
  if (fd_ < 0) return;
  if (last_ != '\n') buffer_ += '\n';
  flush();
  if (held_ == nullptr) g_write_mutex.unlock();
}

void SetFatalHook(FatalHook hook) { g_fatal_hook.store(hook); }

void LogFatal(std::string_view message) {
  ErrorLog.Print(message);
  fatalBeforeLoggers(message);
}

namespace detail {

void useDescriptor(int fd) { g_fd.store(fd); }

int createTarget(bool append, const std::string& path, bool fatalOnPermissions) {
  std::filesystem::path p(path);
  if (lastElement(withoutExtension(path)) == ".") {
    fatalBeforeLoggers(fmt::format("The provided target {} is not a valid file path\n", path));
  }
  const std::string dir = p.parent_path().string();
  const std::string fileName = p.filename().string();
  if (!dir.empty() && createDirectory(dir, fatalOnPermissions, fileName)) {
    auto opened = OpenLogFile(dir, fileName, append);
    if (opened) return *opened;
    if (fatalOnPermissions) {
      fatalBeforeLoggers(fmt::format("Failed to open file {}, err: open {}: {} - Exiting\n", path, path,
                                     opened.error().why));
    }
    // Whatever the reason, the working directory is tried next; only when
    // that fails too does the tool stop.
    if (!opened.error().permission) sayFallback(path, opened.error().why, fileName);
  }
  auto opened = OpenLogFile("", fileName, append);
  if (opened) return *opened;
  fatalBeforeLoggers(fmt::format("Failed to open file {}, err: open {}: {} - Exiting\n", fileName, fileName,
                                 opened.error().why));
}

}  // namespace detail

int InitLogger() {
  int fd = detail::createTarget(true, std::string(kLogPath), false);
  detail::useDescriptor(fd);
  return fd;
}

std::string LogFilePath() {
  const int fd = g_fd.load();
  if (fd < 0) return {};
  std::error_code failed;
  auto path = std::filesystem::read_symlink(fmt::format("/proc/self/fd/{}", fd), failed);
  return failed ? std::string() : path.string();
}

void CloseLogger() {
  int fd = g_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace logs
