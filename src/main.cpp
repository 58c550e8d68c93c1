#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "logs/log.h"
#include "tool/app.h"

int main(int argc, char** argv) {
  logs::InitLogger();
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 0;
  {
    auto app = tool::NewApp();
    if (auto err = app->RunCLI(args)) {
      fmt::print("Failed to run CLI:\n  {}\n", err->Plain());
    }
  }
  std::fflush(stdout);
  logs::CloseLogger();
  return status;
}
