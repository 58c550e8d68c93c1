// prettycsv FILE.csv: the logs view as a whole process, for comparing with
// other programs that do the same conversion, made of the same parts as the
// tool's view of kept logs: the file is read a block at a time, each block's
// records are turned into JSON and let go (text::CsvBlocks,
// text::PrettyRowsStream), and the text goes to standard output in pieces of
// about 1 MiB. Neither the table nor its text is ever held whole.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "logs/write_all.h"
#include "text/csv.h"
#include "text/csv_stream.h"
#include "text/logs_view.h"

namespace {

int Fail(std::string_view what, std::string_view detail) {
  fmt::print(stderr, "prettycsv: {}: {}\n", what, detail);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: prettycsv FILE.csv\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(argv[1], std::strerror(errno));

  int writeError = 0;
  text::PrettyRowsStream view([&](std::string_view piece) {
    if (const int e = logs::WriteAll(STDOUT_FILENO, piece); e != 0) writeError = e;
    return writeError == 0;
  });
  text::CsvBlocks blocks([&](const text::CsvTable& block) { return view.Take(block); });
  std::string err;
  std::string block(text::kStreamPiece, '\0');
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(argv[1], std::strerror(errno));
    if (n == 0) break;
    ok = blocks.Feed(std::string_view(block.data(), static_cast<size_t>(n)), err);
  }
  ::close(fd);
  // The last record may lack a line end, and the view holds up to a piece.
  if (ok) ok = blocks.Finish(err) && view.Flush();
  if (writeError != 0) return Fail("standard output", std::strerror(writeError));
  if (!ok) return Fail(argv[1], err);
  return 0;
}
