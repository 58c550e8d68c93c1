// tarn-gate-sim-scenario: writes a ready-made programs scenario for one kind
// of host, with the agent policy made from the data set's assets.json.
#include <fmt/core.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "common/files.h"
#include "scenario/environments.h"
#include "scenario/policy.h"

namespace {

constexpr const char* kUsage =
    "usage: tarn-gate-sim-scenario --env docker|k8s|embedded --data DIR [--out FILE]\n"
    "         [--namespace NS] [--tuning-ip ADDR] [--forward-to HOST:PORT | --forward-to-port-file FILE]\n"
    "         [--policy-file FILE]\n"
    "  --data DIR                 data set whose assets.json lists the assets of the policy\n"
    "  --out FILE                 where to write the scenario (default: standard output)\n"
    "  --namespace NS             k8s: namespace of the agent and tuning pods (default tarn)\n"
    "  --tuning-ip ADDR           docker: address docker inspect prints (default 127.0.0.1)\n"
    "  --forward-to HOST:PORT     k8s: where kubectl port-forward forwards to\n"
    "  --forward-to-port-file F   k8s: or 127.0.0.1 and the port written in F (read per connection)\n"
    "  --policy-file FILE         write the policy there and have the programs print it from there,\n"
    "                             so a large policy is not read with the scenario on every call\n";

}  // namespace

// Reads the options, loads the asset IDs, builds the scenario and writes it out. Exit status 2
// means wrong usage, including an unknown environment, and 1 means a file could not be read,
// understood or written.
int main(int argc, char** argv) {
  sim::ScenarioOptions o;
  std::string data;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help is tested first because it takes no value; each other option consumes the argument
    // after it. A value is not inspected, so in "--env --help" the second word is the environment.
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    }
    if (i + 1 >= argc) {
      fmt::print(stderr, "{}", kUsage);
      return 2;
    }
    std::string value = argv[++i];
    if (arg == "--env") {
      o.env = value;
    } else if (arg == "--data") {
      data = value;
    } else if (arg == "--out") {
      out = value;
    } else if (arg == "--namespace") {
      o.namespace_name = value;
    } else if (arg == "--tuning-ip") {
      o.tuning_ip = value;
    } else if (arg == "--forward-to") {
      o.forward_to = value;
    } else if (arg == "--forward-to-port-file") {
      o.forward_to_port_file = value;
    } else if (arg == "--policy-file") {
      o.policy_file = value;
    } else {
      fmt::print(stderr, "{}", kUsage);
      return 2;
    }
  }
  // Only presence is checked here; whether the environment is a known one is left to ScenarioFor.
  if (data.empty() || o.env.empty()) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }

  auto text = sim::ReadFile(data + "/assets.json");
  if (!text) {
    fmt::print(stderr, "sim scenario: cannot read {}/assets.json\n", data);
    return 1;
  }
  try {
    // Both broken JSON and an element that is not a string throw and end up in the handler below.
    // An empty list is accepted and gives a policy without rules.
    o.assets = nlohmann::json::parse(*text).get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    fmt::print(stderr, "sim scenario: assets.json must hold a list of asset IDs: {}\n", e.what());
    return 1;
  }
  // Built before anything is written, so a rejected environment leaves no policy file behind.
  auto scenario = sim::ScenarioFor(o);
  if (!scenario) {
    fmt::print(stderr, "sim scenario: {}\n", scenario.error());
    return 2;
  }
  if (!o.policy_file.empty()) {
    // Written before the scenario that refers to it, so a new scenario does not appear ahead of
    // its policy. The path goes into the scenario as typed; nothing here makes it absolute.
    if (auto err = sim::WriteFileAtomically(o.policy_file, sim::PolicyFor(o.assets)); !err.empty()) {
      fmt::print(stderr, "sim scenario: {}\n", err);
      return 1;
    }
  }
  // Options may carry bytes that are not valid UTF-8. With the replace handler dump substitutes
  // them; by default it would throw, and no handler surrounds this call.
  std::string json = scenario->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  if (out.empty()) {
    fmt::print("{}", json);
    return 0;
  }
  if (auto err = sim::WriteFileAtomically(out, json); !err.empty()) {
    fmt::print(stderr, "sim scenario: {}\n", err);
    return 1;
  }
  return 0;
}
