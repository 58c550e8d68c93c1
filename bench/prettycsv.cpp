// prettycsv FILE.csv: the logs view as a whole process, for comparing with
// other programs that do the same conversion, made of the same parts as the
// tool's view of kept logs: the file is read and parsed a block at a time on
// a second thread, one block ahead, each block's records are turned into JSON
// and let go (text::ReadCsvBlocksAhead, text::PrettyRowsStream), and the text
// goes to standard output in pieces of about 1 MiB. Neither the table nor its
// text is ever held whole.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "errors/error.h"
#include "file_pieces.h"
#include "logs/write_all.h"
#include "text/csv.h"
#include "text/csv_ahead.h"
#include "text/logs_view.h"

namespace {

int Fail(std::string_view what, std::string_view detail) { return bench::Fail("prettycsv", what, detail); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: prettycsv FILE.csv\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(argv[1], std::strerror(errno));

  int writeError = 0;
  text::PrettyRowsStream view([&](std::string_view piece) -> errors::Status {
    if (const int e = logs::WriteAll(STDOUT_FILENO, piece); e != 0) writeError = e;
    if (writeError != 0) return errors::Fail(errors::New("cannot write"));
    return {};
  });
  // Read and parsed a block ahead on a second thread, as the tool's view
  // of kept logs is.
  const text::AheadOutcome outcome =
      text::ReadCsvBlocksAhead(bench::PiecesOf(fd), [&](const text::CsvTable& block) { return view.Take(block).has_value(); });
  ::close(fd);
  // The view holds up to a piece of text until the end.
  const bool ok = outcome.kind == text::AheadOutcome::Kind::kDone && view.Finish().has_value();
  if (writeError != 0) return Fail("standard output", std::strerror(writeError));
  if (!ok) return Fail(argv[1], outcome.error);
  return 0;
}
