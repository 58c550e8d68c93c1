#include "tool/where.h"

#include <fmt/format.h>

#include "logs/log.h"
#include "text/visible.h"
#include "tuning/reach.h"

namespace tool {

namespace {

// A service that listens answers a connect at once, even through a
// port-forward; one that does not answer in this time is as good as gone.
constexpr std::chrono::milliseconds kReachLimit{5000};

std::string safe(std::string_view value) { return text::Visible(value); }

std::string orUnknown(std::string_view value) { return value.empty() ? std::string("unknown") : safe(value); }

std::string agentPart(const model::Config& config) {
  if (config.Env == model::kK8s) {
    return fmt::format("agent pod {} in namespace {}", orUnknown(config.k8s.AgentPodName),
                       orUnknown(config.k8s.Namespace));
  }
  if (config.Env == model::kDocker) return fmt::format("agent container {}", orUnknown(config.docker.AgentContainer));
  return "agent on this host";
}

std::string tuningPart(const model::Config& config, const TuningReach& tuning) {
  std::string service = "tuning service";
  if (config.Env == model::kK8s && !tuning.address.empty()) {
    service = fmt::format("tuning service pod {} on {} (forwarded)", orUnknown(config.k8s.TuningPodName),
                          safe(tuning.address));
  } else if (!tuning.address.empty()) {
    service += " " + safe(tuning.address);
  }
  if (!tuning.problem.empty()) return fmt::format("{} cannot be reached: {}", service, safe(tuning.problem));
  if (tuning.address.empty()) return "tuning service not reached yet";
  return service;
}

// The first line of an error: the line is one line, and the log has the rest.
std::string firstLine(std::string text) {
  if (const size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

std::string WhereLine(const model::Config& config, const TuningReach& tuning, size_t assets,
                      std::string_view logPath) {
  return fmt::format("{}: {}; {}; {} asset{}; log {}", config.Env.String(), agentPart(config),
                     tuningPart(config, tuning), assets, assets == 1 ? "" : "s",
                     logPath.empty() ? std::string("not open") : safe(logPath));
}

void SayWhere(model::State& state, const model::Config& config, ports::Output& out) {
  if (!out.IsTerminal(ports::Stream::Err)) return;
  TuningReach tuning;
  if (state.TuningCon) {
    errors::Status reached;
    if (!state.TuningCon->IsConnected()) reached = state.TuningCon->Init();
    // The connection may be set up (an address known, a forwarding running)
    // with nothing listening behind it.
    if (reached) tuning.address = state.TuningCon->Address();
    if (reached && !tuning.address.empty()) reached = tuning::Reach(tuning.address, kReachLimit);
    if (!reached) {
      logs::WarnLog.Print(fmt::format("Tuning service not reached at start: {}", reached.error().Detailed()));
      tuning.problem = firstLine(reached.error().Plain());
    }
  }
  out.Flush(ports::Stream::Out);
  out.Write(ports::Stream::Err, WhereLine(config, tuning, state.tuningConfig.AssetsIds.size(), logs::LogFilePath()));
  out.Write(ports::Stream::Err, "\n");
  out.Flush(ports::Stream::Err);
}

}  // namespace tool
