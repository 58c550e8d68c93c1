// The request logs of one tuning suggestion, kept in a private temporary
// file instead of memory: a service that has learned for weeks can log
// millions of requests for one suggestion, and the tool runs on hosts it
// shares with the agent. The file has no name in any directory (or loses it
// at once), so it goes away when its last descriptor closes: when the object
// holding it goes, and with the process however it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "text/csv.h"
#include "text/csv_stream.h"
#include "text/logs_view.h"
#include "text/text_sink.h"

namespace operations {

class SpooledLogs {
 public:
  // No logs at all, as an empty answer gives: no records.
  SpooledLogs() = default;
  ~SpooledLogs();
  SpooledLogs(SpooledLogs&& other) noexcept;
  SpooledLogs& operator=(SpooledLogs&& other) noexcept;
  SpooledLogs(const SpooledLogs&) = delete;
  SpooledLogs& operator=(const SpooledLogs&) = delete;

  // Records, the header row counted, as counted while they arrived.
  size_t Rows() const { return rows_; }
  // Bytes of CSV kept, as the service sent them.
  uint64_t Bytes() const { return bytes_; }

  // Reads the file again in pieces of `piece` bytes and hands every record
  // on, in order, a block at a time (text::CsvBlocks); the first record is
  // the header. The reading and parsing run on a second thread, a block
  // ahead of take (text::ReadCsvBlocksAhead). An error of take stops the
  // reading and is returned.
  using Take = std::function<errors::Status(const text::CsvTable& block)>;
  errors::Status ForEachBlock(const Take& take, size_t piece = text::kStreamPiece) const;
  // The logs view: every data row as an indented JSON object (text::PrettyRows),
  // or the same objects as one JSON array.
  errors::Status WriteView(const text::TextSink& sink, text::ViewForm form = text::ViewForm::kObjects) const;
  // The records as CSV, as the export file holds them (text::WriteCsv).
  errors::Status WriteCsv(const text::TextSink& sink) const;

 private:
  friend class LogsSpooler;
  int fd_ = -1;
  uint64_t bytes_ = 0;
  size_t rows_ = 0;
  std::string dir_;  // for messages
};

// Keeps an answer that arrives in pieces: writes them to a new private
// temporary file and reads them as CSV on the way, counting the records, so
// a table that cannot be read is known when the answer ends.
class LogsSpooler {
 public:
  // Sees every block of records as it is read on the way, the header first
  // (a summary made in the same pass).
  using Watch = std::function<void(const text::CsvTable& block)>;

  // A new file in dir; an empty dir is the temporary directory (TempDir).
  static errors::Result<LogsSpooler> Open(std::string_view dir = {}, Watch watch = {});
  // Reads and checks the answer and shows it to watch as Open's spooler
  // does, but keeps none of it, for a caller that only wants what watch
  // makes of it: Finish gives logs that count the rows and bytes and hold
  // no records.
  static LogsSpooler Unkept(Watch watch);
  LogsSpooler(LogsSpooler&&) noexcept;
  LogsSpooler& operator=(LogsSpooler&&) noexcept;
  ~LogsSpooler();

  // Takes the next piece. False once the logs cannot be kept: the file
  // could not be written (a full disk), the text is not CSV, or a record is
  // too large to handle. The rest of the answer is then not wanted, and
  // later pieces are dropped.
  bool Feed(std::string_view piece);
  // The kept logs, or the first failure: the file could not be written or a
  // record is too large (a SpoolFailure), or the text is not CSV (ReadError,
  // as text::ReadCsv words it).
  errors::Result<SpooledLogs> Finish();
  // Why the text could not be read as CSV, or "".
  const std::string& ReadError() const;
  // Bytes of the answer taken so far.
  uint64_t Received() const;

 private:
  struct State;
  explicit LogsSpooler(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The directory for the logs' temporary files: TMPDIR when set, otherwise
// /var/tmp (on disk where /tmp may be in memory), otherwise /tmp.
std::string TempDir();

// Logs given whole (a test, or text already at hand), kept as a fetch keeps them.
errors::Result<SpooledLogs> SpoolLogsText(std::string_view csv, std::string_view dir = {});

// The error in err's chain that says the logs could not be kept in or read
// from their temporary file, or hold a record too large to handle, or
// nullptr: a fault or a limit of this host (a full or unusable temporary
// directory) that the operator must be told of.
const errors::Error* SpoolFailure(const errors::Error& err);

}  // namespace operations
