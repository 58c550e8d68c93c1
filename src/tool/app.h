// The application object: the run's stage loop and everything it stands on.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "errors/error.h"

namespace tool {

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Parses the command line (args without the program name), initialises and
  // runs the stage loop until the operator quits. The exit action ("Exiting
  // tool" and the teardown of background commands) runs on every return.
  std::optional<errors::Error> RunCLI(std::span<const std::string> args);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::unique_ptr<App> NewApp();

}  // namespace tool
