#include "tool/where.h"

#include <fmt/format.h>

#include "logs/log.h"
#include "text/visible.h"
#include "tuning/adapter.h"

namespace tool {

namespace {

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
  if (tuning.address.empty()) return "tuning service not reached yet";
  if (config.Env == model::kK8s) {
    return fmt::format("tuning service pod {} on {} (forwarded)", orUnknown(config.k8s.TuningPodName),
                       safe(tuning.address));
  }
  return fmt::format("tuning service {}", safe(tuning.address));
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
    if (!reached) {
      logs::WarnLog.Print(fmt::format("Tuning service not reached at start: {}", reached.error().Detailed()));
    } else if (const auto* conn = dynamic_cast<const tuning::Adapter*>(state.TuningCon.get())) {
      tuning.address = conn->Host();
    }
  }
  out.Flush(ports::Stream::Out);
  out.Write(ports::Stream::Err, WhereLine(config, tuning, state.tuningConfig.AssetsIds.size(), logs::LogFilePath()));
  out.Write(ports::Stream::Err, "\n");
  out.Flush(ports::Stream::Err);
}

}  // namespace tool
