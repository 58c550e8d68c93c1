#include <fcntl.h>
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "logs/log.h"
#include "tool/app.h"

namespace {

// The log file stays open until the entry point returns, after the report of
// a failed run.
struct LogFileCloser {
  ~LogFileCloser() { logs::CloseLogger(); }
};

}  // namespace

int main(int argc, char** argv) {
  // A standard stream that was closed (as by "<&-" or ">&-") would hand its
  // number to the next file opened, and the log file would then take the
  // place of standard output; the null device stands in for it instead.
  // Standard output gets it for reading only, so that writing to it still
  // fails as on the closed stream and the run ends as it does for any output
  // that cannot be written.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR);
      if (null >= 0 && null != fd) ::close(null);  // only a lower free number could be taken
    }
  }
  // Screens come and go with their buffers. Buffers of a megabyte and more
  // get mappings of their own, so what a screen frees goes back to the system
  // at once. Left to itself, glibc raises this threshold after the first large
  // free and places the next buffers in the heap, where the holes they leave
  // make the memory of a session grow with every suggestion opened.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  logs::InitLogger();
  LogFileCloser closeLog;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto app = tool::NewApp();
  if (auto status = app->RunCommand(args)) return *status;
  auto err = app->RunCLI(args);
  if (err) app->Out().Print("Failed to run CLI:\n  {}\n", err->Plain());
  // A script must be able to tell a start that failed from a run that ended
  // when the operator quit; output that could not be written fails the run too.
  const int written = app->EndOutput();
  return err ? 1 : written;
}
