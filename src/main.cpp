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
  logs::InitLogger();
  LogFileCloser closeLog;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto app = tool::NewApp();
  if (auto err = app->RunCLI(args)) app->Out().Print("Failed to run CLI:\n  {}\n", err->Plain());
  app->Out().Flush(ports::Stream::Out);
  // A failed run is reported, not signalled: the status stays 0.
  return 0;
}
