// logsummary FILE.csv: the summary of a logs table as a whole process, for
// setting beside prettycsv (the JSON view of the same table): the file is
// read and parsed in 1 MiB blocks a block ahead on a second thread, as
// prettycsv reads it (text::ReadCsvBlocksAhead), and each block goes to the
// summary (text::LogsSummarizer) instead of the JSON conversion; the report
// is the summary command's text (or -o json).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "commands/summary_report.h"
#include "file_pieces.h"
#include "logs/write_all.h"
#include "text/csv_ahead.h"
#include "text/logs_summary.h"

namespace {

int Fail(std::string_view what, std::string_view detail) { return bench::Fail("logsummary", what, detail); }

}  // namespace

int main(int argc, char** argv) {
  const bool json = argc == 4 && std::string_view(argv[2]) == "-o" && std::string_view(argv[3]) == "json";
  if (argc != 2 && !json) {
    fmt::print(stderr, "usage: logsummary FILE.csv [-o json]\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(argv[1], std::strerror(errno));

  // Read and parsed a block ahead on a second thread, as prettycsv reads:
  // the two then differ only in what they make of the records.
  text::LogsSummarizer summarizer;
  const text::AheadOutcome outcome = text::ReadCsvBlocksAhead(bench::PiecesOf(fd), [&](const text::CsvTable& block) {
    summarizer.Take(block);
    return true;
  });
  ::close(fd);
  if (outcome.kind != text::AheadOutcome::Kind::kDone) return Fail(argv[1], outcome.error);

  model::TuneEvent event;
  event.ID = argv[1];
  const text::LogsSummary summary = summarizer.Finish();
  const std::string report = json ? commands::SummaryJson(event, summary) : commands::SummaryText(event, summary);
  if (const int e = logs::WriteAll(STDOUT_FILENO, report); e != 0) return Fail("standard output", std::strerror(e));
  return 0;
}
