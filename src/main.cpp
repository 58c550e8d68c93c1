#include <malloc.h>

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
  // A suggestion's logs table (tens of megabytes) lives as long as its
  // screen. Buffers of a megabyte and more get mappings of their own, so what
  // a screen frees goes back to the system at once. Left to itself, glibc
  // raises this threshold after the first large free and places the next
  // tables in the heap, where the holes they leave make the memory of a
  // session grow with every suggestion opened.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  logs::InitLogger();
  LogFileCloser closeLog;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto app = tool::NewApp();
  if (auto err = app->RunCLI(args)) app->Out().Print("Failed to run CLI:\n  {}\n", err->Plain());
  app->Out().Flush(ports::Stream::Out);
  // A failed run is reported, not signalled: the status stays 0.
  return 0;
}
