// tarn-gate-sim-program: one stand-in for the outside programs the tool runs
// (helm, docker, kubectl, veskctl, cat). It is installed under each of those
// names and answers as the scenario named by TG_SIM_PROGRAMS says; every call
// is appended to the file named by TG_SIM_CALLS. See sim/README.md.
#include <fmt/core.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "program/forwarder.h"
#include "program/scenario.h"

namespace {

std::string BaseName(std::string path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// The stand-in cat only answers the files the scenario names; everything
// else is the real cat's business.
[[noreturn]] void RealCat(char** argv) {
  for (const char* path : {"/bin/cat", "/usr/bin/cat"}) execv(path, argv);
  fmt::print(stderr, "cat: cannot run the real cat\n");
  std::exit(127);
}

void RecordCall(const std::string& program, const std::vector<std::string>& args) {
  const char* calls = std::getenv("TG_SIM_CALLS");
  if (calls == nullptr || *calls == '\0') return;
  nlohmann::json line = nlohmann::json::array({program});
  for (const auto& a : args) line.push_back(a);
  auto err = sim::AppendLine(calls, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!err.empty()) fmt::print(stderr, "sim program: {}\n", err);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::string program = BaseName(argc > 0 ? argv[0] : "");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (program == "tarn-gate-sim-program") {
    fmt::print(stderr, "run me as helm, docker, kubectl, veskctl or cat (see sim/README.md)\n");
    return 2;
  }
  RecordCall(program, args);
  bool is_cat = program == "cat";

  const char* scenario_path = std::getenv("TG_SIM_PROGRAMS");
  std::optional<std::string> scenario =
      scenario_path != nullptr && *scenario_path != '\0' ? sim::ReadFile(scenario_path) : std::nullopt;
  if (!scenario) {
    if (is_cat) RealCat(argv);
    fmt::print(stderr, "{}: no simulated environment: TG_SIM_PROGRAMS names no readable scenario\n", program);
    return 1;
  }
  auto found = sim::FindRule(*scenario, program, args);
  if (!found) {
    fmt::print(stderr, "{}: {}\n", program, found.error());
    return 1;
  }
  switch (found->outcome) {
    case sim::Lookup::kNoProgram:
      if (is_cat) RealCat(argv);
      // As if the program were not installed on this host.
      fmt::print(stderr, "{}: not installed in this simulated environment\n", program);
      return 127;
    case sim::Lookup::kNoRule:
      if (is_cat) RealCat(argv);
      fmt::print(stderr, "{}: the simulated environment has no answer for: {} {}\n", program, program,
                 Joined(args));
      return 1;
    case sim::Lookup::kFound:
      break;
  }
  const sim::Rule& rule = found->rule;
  if (rule.Forwards()) return sim::RunForwarder(rule, args);
  if (!rule.out_file.empty()) {
    // Large outputs (a policy of thousands of assets) go out in large
    // pieces: a program that prints a file costs its reader little time.
    if (!sim::CopyFileTo(rule.out_file, STDOUT_FILENO)) {
      fmt::print(stderr, "{}: the simulated environment cannot read {}\n", program, rule.out_file);
      return 1;
    }
  } else {
    fmt::print(stdout, "{}", rule.out);
  }
  std::fflush(stdout);
  fmt::print(stderr, "{}", rule.err);
  return rule.status;
}
