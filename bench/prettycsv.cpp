// prettycsv FILE.csv: the logs view as a whole process, for comparing with
// other programs that do the same conversion. The file is read a block at a
// time into the compact table (never held whole beside it), and the JSON
// text goes to standard output in blocks, never built in one piece.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "logs/write_all.h"
#include "text/csv.h"
#include "text/logs_view.h"

namespace {

constexpr size_t kBlock = 1 << 20;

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
  struct stat st {};
  const size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;

  text::CsvTable table;
  std::string err;
  {
    text::CsvReader reader(table, size);
    std::string block(kBlock, '\0');
    for (;;) {
      const ssize_t n = ::read(fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(argv[1], std::strerror(errno));
      if (n == 0) break;
      if (!reader.Feed(std::string_view(block.data(), static_cast<size_t>(n)), err)) return Fail(argv[1], err);
    }
    if (!reader.Finish(err)) return Fail(argv[1], err);
  }
  ::close(fd);

  text::PrettyRowsWriter writer(table);
  std::string out;
  out.reserve(kBlock + kBlock / 4);
  bool more = !writer.Done();
  while (more) {
    out.clear();
    more = writer.AppendSome(out, kBlock);
    if (const int err = logs::WriteAll(STDOUT_FILENO, out); err != 0) return Fail("standard output", std::strerror(err));
  }
  return 0;
}
