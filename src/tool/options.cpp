/*
 * Turns the command line into a Config, texts to print and an exit status. ParseFlags does this
 * without printing or exiting: it hands optionTable to the flag reader, stores the settings in a
 * Values, then fills the Config part of the chosen environment. ParseArgs, for the menus, prints
 * the outcome and ends the process when a status is set, while the command mode calls ParseFlags
 * itself and goes on with the words left in rest.
 */
#include "tool/options.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

#include "logs/log.h"
#include "model/env_type.h"
#include "text/flags.h"

namespace tool {
namespace {

// What the options hold once the command line is read.
struct Values {
  // An empty string or a port of 0 counts as not given, so a port set to 0 acts like no -port at
  // all.
  std::string env;
  std::string tuningHost;
  std::string ns;
  std::string agent;
  int64_t port = 0;
  bool help = false;
  bool version = false;
};

using Target = std::variant<std::string Values::*, int64_t Values::*, bool Values::*>;

// The usage text below describes the options; this table only parses them.
struct OptionDef {
  std::string_view name;
  Target target;
};

// The position in this table identifies an option: optionTable copies the entries in this order,
// and store uses Setting::option as an index back into it.
const OptionDef kOptions[] = {
    {"tuning-host", &Values::tuningHost},
    {"env", &Values::env},
    {"namespace", &Values::ns},
    {"agent", &Values::agent},
    {"port", &Values::port},
    {"help", &Values::help},
    {"version", &Values::version},
};

std::vector<text::flags::Option> optionTable() {
  using text::flags::Kind;
  std::vector<text::flags::Option> table;
  for (const OptionDef& d : kOptions) {
    const Kind kind = std::holds_alternative<bool Values::*>(d.target)      ? Kind::boolean
                      : std::holds_alternative<int64_t Values::*>(d.target) ? Kind::integer
                                                                             : Kind::text;
    table.push_back({d.name, kind});
  }
  return table;
}

void store(Values& v, const text::flags::Setting& s) {
  const Target& target = kOptions[s.option].target;
  // The variant holds one member pointer, so exactly one of these three lines assigns; a second
  // setting of the same option overwrites the first.
  if (auto* text = std::get_if<std::string Values::*>(&target)) v.*(*text) = s.text;
  if (auto* number = std::get_if<int64_t Values::*>(&target)) v.*(*number) = s.number;
  if (auto* sw = std::get_if<bool Values::*>(&target)) v.*(*sw) = s.truth;
}

}  // namespace

std::string UsageText() {
  return "\n"
         "Usage: ./tarn-gate-tuning-tool [optional parameters]\n"
         "\n"
         "Available parameters:\n"
         "  -env {k8s|docker|embedded}\n"
         "  \tset the environment type\n"
         "  \tdefault is auto-detect the environment\n"
         "  -tuning-host <host[:port]|pod>\n"
         "  \tset tuning container host\n"
         "  -namespace <namespace>\n"
         "  \tset tarn-gate deployment namespace (k8s only)\n"
         "  -agent <container|pod>\n"
         "  \tset tarn-gate agent container/pod for tarn-gate tuning tool to connect\n"
         "  \tdefault is auto-detect (k8s, docker only)\n"
         "  -port <port>\n"
         "  \tset local port on host to use for port-forwarding to the tuning container\n"
         "  \tdefault is auto-select an available port (k8s only)\n"
         "  -help\n"
         "  \tshow this help\n"
         "  -version\n"
         "  \tshow version of this tool\n"
         "\n";
}

std::string VersionBanner() {
  return fmt::format("---- Quorvath tarn-gate-config tool version ----\n{}\n", logs::BuildVersion);
}

ParseOutcome ParseFlags(std::span<const std::string> args) {
  ParseOutcome outcome;
  outcome.config = model::NewConfig();

  text::flags::Reading reading = text::flags::Read(args, optionTable());
  if (reading.ending == text::flags::Ending::help) {
    outcome.out = UsageText();
    outcome.exitStatus = 0;
    return outcome;
  }
  if (reading.ending == text::flags::Ending::malformed) {
    outcome.err = reading.message + "\n";
    outcome.out = UsageText();
    outcome.exitStatus = 2;
    return outcome;
  }

  Values v;
  for (const text::flags::Setting& s : reading.settings) store(v, s);
  // next is the index in args of the first word the reader left: with next at 2 and three words,
  // rest holds the third alone.
  outcome.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(reading.next), args.end());
  model::Config& config = outcome.config;
  if (!v.env.empty()) {
    if (auto warning = model::EnvTypeWarning(v.env)) {
      outcome.out += *warning;  // an unknown kind means: detect it
    } else {
      config.Env = model::EnvType(v.env);
    }
  }
  // A namespace or a forwarding port only make sense in Kubernetes.
  if (!v.ns.empty() || v.port != 0) config.Env = model::kK8s;

  // Only the part of the environment in use is filled; under detection the
  // detected environment starts from empty values.
  if (config.Env == model::kK8s) {
    // Reached also for -env docker together with -namespace x, as the check above replaces the
    // kind with Kubernetes; -tuning-host then names a pod.
    config.k8s.Namespace = v.ns;
    config.k8s.TuningPodName = v.tuningHost;
    config.k8s.AgentPodName = v.agent;
    config.k8s.Port = v.port;
  } else if (config.Env == model::kDocker) {
    config.docker.TuningIP = v.tuningHost;
    config.docker.AgentContainer = v.agent;
  } else if (config.Env == model::kEmbedded) {
    config.embedded.Host = v.tuningHost;
  }

  // The version wins when both are set. Either text is appended, so a warning about -env stays in
  // front of it.
  if (v.version) {
    outcome.out += VersionBanner();
    outcome.exitStatus = 0;
  } else if (v.help) {
    outcome.out += UsageText();
    outcome.exitStatus = 0;
  }
  return outcome;
}

model::Config ParseArgs(model::State& state, std::span<const std::string> args) {
  ParseOutcome outcome = ParseFlags(args);
  ports::Output& out = *state.Out;
  if (!outcome.err.empty()) {
    // The error is written and flushed first, so that it comes before the usage text when both
    // streams share a terminal.
    out.Write(ports::Stream::Err, outcome.err);
    out.Flush(ports::Stream::Err);
  }
  if (!outcome.out.empty()) out.Write(ports::Stream::Out, outcome.out);
  if (outcome.exitStatus) {
    out.Flush(ports::Stream::Out);
    // std::exit does not unwind the stack, so the ExitAction in RunCLI does not run and prints no
    // "Exiting tool"; the output is therefore flushed just before.
    std::exit(*outcome.exitStatus);
  }
  return outcome.config;
}

}  // namespace tool
