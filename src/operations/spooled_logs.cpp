#include "operations/spooled_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "logs/write_all.h"
#include "text/csv_ahead.h"
#include "text/logs_view.h"

namespace operations {
namespace {

constexpr std::string_view kKeepFailure = "cannot keep the tuning logs in a temporary file in ";
constexpr std::string_view kReadFailure = "cannot read the tuning logs kept in a temporary file in ";
constexpr std::string_view kTooLarge = "cannot handle the tuning logs: ";

errors::Error KeepFailure(const std::string& dir, std::string_view reason) {
  return errors::Errorf("{}{}: {}", kKeepFailure, dir, reason);
}

errors::Error ReadFailure(const std::string& dir, std::string_view reason) {
  return errors::Errorf("{}{}: {}", kReadFailure, dir, reason);
}

// A new file without a name in dir, readable and writable by this user only.
// O_TMPFILE never gives it a name; where the file system lacks it, the file
// is made under a random name and unlinked at once. Returns -1 and sets err
// on failure.
int OpenNameless(const std::string& dir, int& err) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    err = errno;
    return -1;
  }
  std::string name = dir + "/.tarn-gate-logs-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

}  // namespace

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  // /tmp is a memory file system on many hosts, where logs of a gigabyte
  // would take a gigabyte of the memory the tool is meant to spare; /var/tmp
  // is kept on disk.
  struct stat st {};
  if (::stat("/var/tmp", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/var/tmp", W_OK | X_OK) == 0) return "/var/tmp";
  return "/tmp";
}

const errors::Error* SpoolFailure(const errors::Error& err) {
  for (const errors::Error* e = &err; e != nullptr; e = e->Cause()) {
    const std::string& m = e->Message();
    if (m.starts_with(kKeepFailure) || m.starts_with(kReadFailure) || m.starts_with(kTooLarge)) return e;
  }
  return nullptr;
}

SpooledLogs::~SpooledLogs() {
  if (fd_ >= 0) ::close(fd_);
}

SpooledLogs::SpooledLogs(SpooledLogs&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      bytes_(std::exchange(other.bytes_, 0)),
      rows_(std::exchange(other.rows_, 0)),
      dir_(std::move(other.dir_)) {}

SpooledLogs& SpooledLogs::operator=(SpooledLogs&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    bytes_ = std::exchange(other.bytes_, 0);
    rows_ = std::exchange(other.rows_, 0);
    dir_ = std::move(other.dir_);
  }
  return *this;
}

errors::Status SpooledLogs::ForEachBlock(const Take& take, size_t piece) const {
  if (fd_ < 0 || bytes_ == 0) return {};
  // Memory runs short only on a starved host; that must not end the tool.
  try {
    std::optional<errors::Error> stopped;
    uint64_t at = 0;
    auto read = [&](char* buf, size_t size, std::string& error) -> ssize_t {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(size, bytes_ - at));
      if (want == 0) return 0;
      for (;;) {
        const ssize_t n = ::pread(fd_, buf, want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          error = n < 0 ? errors::Reason(errno) : "the file ends before the logs do";
          return -1;
        }
        at += static_cast<uint64_t>(n);
        return n;
      }
    };
    // The next block is read and parsed while take works on this one.
    const text::AheadOutcome outcome = text::ReadCsvBlocksAhead(
        read,
        [&](const text::CsvTable& block) {
          auto taken = take(block);
          if (!taken) stopped = taken.error();
          return taken.has_value();
        },
        piece);
    if (stopped) return errors::Fail(*stopped);
    // The file is ours alone and was read whole once: only a broken disk
    // (or a starved host) gets here.
    if (outcome.kind != text::AheadOutcome::Kind::kDone) return errors::Fail(ReadFailure(dir_, outcome.error));
  } catch (const std::exception& e) {
    return errors::Fail(ReadFailure(dir_, e.what()));
  }
  return {};
}

namespace {

// Runs logs through a writer with Take and Finish (text::PrettyRowsStream,
// text::CsvPieceWriter), which hands the text to its sink.
template <typename Writer>
errors::Status Pour(const SpooledLogs& logs, Writer& writer) {
  auto read = logs.ForEachBlock([&](const text::CsvTable& block) { return writer.Take(block); });
  if (!read) return read;
  return writer.Finish();
}

}  // namespace

errors::Status SpooledLogs::WriteView(const text::TextSink& sink, text::ViewForm form) const {
  text::PrettyRowsStream view(sink, form);
  return Pour(*this, view);
}

errors::Status SpooledLogs::WriteCsv(const text::TextSink& sink) const {
  text::CsvPieceWriter csv(sink);
  return Pour(*this, csv);
}

struct LogsSpooler::State {
  SpooledLogs logs;
  std::string pending;  // written once it reaches a piece
  int writeError = 0;
  bool unreadable = false;
  std::string readError;
  uint64_t received = 0;
  Watch watch;
  // Checks and counts, and shows the records to watch: they are let go
  // block by block.
  text::CsvBlocks check{[this](const text::CsvTable& block) {
    if (watch) watch(block);
    return true;
  }};

  void Write(std::string_view bytes) {
    if (writeError == 0 && logs.fd_ >= 0) writeError = logs::WriteAll(logs.fd_, bytes);
  }
};

LogsSpooler::LogsSpooler(std::unique_ptr<State> state) : state_(std::move(state)) {}
LogsSpooler::LogsSpooler(LogsSpooler&&) noexcept = default;
LogsSpooler& LogsSpooler::operator=(LogsSpooler&&) noexcept = default;
LogsSpooler::~LogsSpooler() = default;

errors::Result<LogsSpooler> LogsSpooler::Open(std::string_view dir, Watch watch) {
  auto state = std::make_unique<State>();
  state->watch = std::move(watch);
  state->logs.dir_ = dir.empty() ? TempDir() : std::string(dir);
  int err = 0;
  state->logs.fd_ = OpenNameless(state->logs.dir_, err);
  if (state->logs.fd_ < 0) return errors::Fail(KeepFailure(state->logs.dir_, errors::Reason(err)));
  state->pending.reserve(text::kStreamPiece);
  return LogsSpooler(std::move(state));
}

LogsSpooler LogsSpooler::Unkept(Watch watch) {
  auto state = std::make_unique<State>();
  state->watch = std::move(watch);
  return LogsSpooler(std::move(state));
}

bool LogsSpooler::Feed(std::string_view piece) {
  State& s = *state_;
  if (s.writeError != 0 || s.unreadable) return false;
  s.received += piece.size();
  if (!s.check.Feed(piece, s.readError)) {
    // Logs that cannot be read are not shown; keeping the rest of them
    // would only fill the disk.
    s.unreadable = true;
    s.pending = std::string();
    return false;
  }
  s.logs.bytes_ += piece.size();
  if (s.logs.fd_ < 0) return true;  // kept nowhere
  if (s.pending.empty() && piece.size() >= text::kStreamPiece) {
    s.Write(piece);
  } else {
    s.pending.append(piece);
    if (s.pending.size() >= text::kStreamPiece) {
      s.Write(s.pending);
      s.pending.clear();
    }
  }
  // A full disk ends the download at once: the answer may be endless.
  return s.writeError == 0;
}

errors::Result<SpooledLogs> LogsSpooler::Finish() {
  State& s = *state_;
  if (s.writeError == 0 && !s.unreadable && !s.check.Finish(s.readError)) s.unreadable = true;
  if (s.unreadable && s.check.TooLarge()) return errors::Fail(errors::Errorf("{}{}", kTooLarge, s.readError));
  if (s.unreadable) return errors::Fail(errors::Error::Foreign(s.readError));
  s.Write(s.pending);
  s.pending = std::string();
  if (s.writeError != 0) return errors::Fail(KeepFailure(s.logs.dir_, errors::Reason(s.writeError)));
  s.logs.rows_ = s.check.Records();
  return std::move(s.logs);
}

const std::string& LogsSpooler::ReadError() const {
  static const std::string none;
  // A record too large is no fault of the text's form.
  return state_->check.TooLarge() ? none : state_->readError;
}

uint64_t LogsSpooler::Received() const { return state_->received; }

errors::Result<SpooledLogs> SpoolLogsText(std::string_view csv, std::string_view dir) {
  auto spooler = LogsSpooler::Open(dir);
  if (!spooler) return errors::Fail(spooler.error());
  for (size_t at = 0; at < csv.size() && spooler->Feed(csv.substr(at, text::kStreamPiece)); at += text::kStreamPiece) {
  }
  return spooler->Finish();
}

}  // namespace operations
