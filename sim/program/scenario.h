// The programs scenario: a JSON file (named by TG_SIM_PROGRAMS) that says how
// each stand-in program answers. It maps a program name to a list of rules;
// the first rule whose argument pattern fits the call wins.
//
//   {"docker": [
//      {"args": ["ps"], "stdout": "CONTAINER ID ...\n"},
//      {"prefix": ["inspect"], "stderr": "Error: No such object\n", "status": 1}],
//    "kubectl": [
//      {"prefix": ["port-forward", "tuning-pod"], "forward_to": "127.0.0.1:8080"}]}
//
// args: the exact argument list; prefix: the first arguments. In both, the
// element "*" stands for any one argument. A rule with neither fits every
// call. stdout, stderr (texts) and status (default 0) are the answer;
// stdout_file names a file whose content is printed instead of stdout, so
// that a large answer (a policy of thousands of assets) is not parsed on
// every call.
// forward_to ("HOST:PORT") or forward_to_port_file (a file holding a port on
// 127.0.0.1) turn the call into a port forwarding (see forwarder.h), with
// listen_delay_ms and stop_after_ms to imitate a slow or a dying forwarding.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Rule {
  std::string out;
  std::string out_file;
  std::string err;
  int status = 0;
  std::string forward_to;            // "HOST:PORT"
  std::string forward_to_port_file;  // file holding the port on 127.0.0.1
  int listen_delay_ms = 0;
  int stop_after_ms = 0;

  bool Forwards() const { return status == 0 && (!forward_to.empty() || !forward_to_port_file.empty()); }
};

enum class Lookup { kFound, kNoProgram, kNoRule };

struct LookupResult {
  Lookup outcome = Lookup::kNoRule;
  Rule rule;
};

// Finds the answer for `program` called with `args` in the scenario text.
// An error text when the scenario is not understood.
std::expected<LookupResult, std::string> FindRule(const std::string& scenario_text, const std::string& program,
                                                  const std::vector<std::string>& args);

}  // namespace sim
