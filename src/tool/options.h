// The command line: seven options that fill the run's Config, the usage text
// and the version banner.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"
#include "model/state.h"

namespace tool {

// The exact text that -help, -h and a malformed command line print.
std::string UsageText();
// "---- Quorvath tarn-gate-config tool version ----\n" and the build version.
std::string VersionBanner();

struct ParseOutcome {
  model::Config config;           // valid when !exitStatus
  std::optional<int> exitStatus;  // set when the process must end (0 help/version, 2 malformed)
  std::string out;                // for standard output, in order (warning, then banner or usage)
  std::string err;                // for standard error
  // The arguments after the options (after a "--", which is used up): a
  // command word and its own arguments, or words that are ignored.
  std::vector<std::string> rest;
};

// Reads the arguments that follow the program name. Prints nothing and never
// ends the process; the caller acts on the outcome.
ParseOutcome ParseFlags(std::span<const std::string> args);

// ParseFlags, then prints the outcome through the state's output port and
// ends the process when it says so.
model::Config ParseArgs(model::State& state, std::span<const std::string> args);

}  // namespace tool
