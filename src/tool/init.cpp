// Start-up: which environment the agent runs in, and the parts that fit it.
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "agent/agent_getter.h"
#include "agent/docker_getter.h"
#include "agent/k8s_getter.h"
#include "logs/log.h"
#include "menus/main_menu.h"
#include "tool/app.h"
#include "tool/parallel.h"
#include "tuning/adapter.h"
#include "tuning/docker.h"
#include "tuning/k8s.h"
#include "text/visible.h"

namespace tool {

namespace {

struct Probe {
  std::string_view command;
  std::string_view word;  // must stand in the output, exact case
  std::string_view failure;
  std::string_view success;
};

// The Helm chart column of the product's releases in every namespace.
constexpr Probe kKubernetesProbe{"helm list -A | grep tarn-gate | awk '{print $9}'", "tarn-gate",
                                 "Cannot get agent pod name from helm list, err: {}",
                                 "Agent is running on kubernetes environment"};
constexpr Probe kDockerProbe{"docker ps | grep \"tarngate/agent\"", "tarngate/agent",
                             "Cannot find image tarngate/agent from running containers, err: {}",
                             "Agent is running on docker environment"};
constexpr Probe kEmbeddedProbe{"veskctl -s | grep Running", "Running", "Agent is not installed or not running, err: {}",
                               "Agent is running on embedded environment"};

bool runProbe(UserIO& uio, const Probe& probe) {
  auto result = uio.ShellCmd(probe.command);
  if (!result.err && result.out.find(probe.word) != std::string::npos) {
    logs::InfoLog.Print(std::string(probe.success) + "\n");
    return true;
  }
  // What the program printed is quoted with its control bytes written
  // visibly: a line end in it must not start a forged line of the log.
  logs::WarnLog.Print(fmt::format(fmt::runtime(probe.failure), text::VisibleOutput(result.errOut)));
  return false;
}

}  // namespace

bool App::isKubernetesEnv() { return runProbe(*uio_, kKubernetesProbe); }
bool App::isDockerEnv() { return runProbe(*uio_, kDockerProbe); }
bool App::isEmbeddedEnv() { return runProbe(*uio_, kEmbeddedProbe); }

model::EnvType App::detectEnv() {
  if (isKubernetesEnv()) return model::kK8s;
  if (isDockerEnv()) return model::kDocker;
  if (isEmbeddedEnv()) return model::kEmbedded;
  return model::EnvType();
}

errors::Status App::init(model::State& state, model::Config& config) {
  currentMenu_ = menus::NewMainMenu();
  return wire(state, config);
}

errors::Status App::wire(model::State& state, model::Config& config) {
  const Parallel parallel = ParallelFrom(std::getenv("TARN_GATE_PARALLEL"));
  state.Fetching.parallel = parallel.requests;
  if (parallel.ignored) {
    logs::WarnLog.Print(*parallel.ignored);
    if (state.Out != nullptr) state.Out->Write(ports::Stream::Err, *parallel.ignored + "\n");
  }
  if (config.Env.Empty()) config.Env = detectEnv();
  if (config.Env.Empty()) return errors::Fail(errors::New("Failed to detect environment. Rerun the tool with -env flag"));

  // In Kubernetes the connection and the getter share the Config's K8SConfig:
  // the getter finds the agent's namespace, the connection looks there for the
  // tuning pod. Docker and embedded connections copy their host now.
  if (config.Env == model::kK8s) {
    state.TuningCon = tuning::NewK8SAdapter(config.k8s, *uio_, uio_->Out());
    getter_ = agent::NewK8SAdapter(*uio_);
  } else if (config.Env == model::kDocker) {
    state.TuningCon = tuning::NewDockerAdapter(config.docker, *uio_);
    getter_ = agent::NewDockerAdapter(*uio_);
  } else if (config.Env == model::kEmbedded) {
    state.TuningCon = tuning::NewAdapter(config.embedded.Host);
    getter_ = agent::NewAdapter(*uio_);
  } else {
    // The command line lets only the three kinds through; anything else has
    // neither a connection nor a getter.
    return errors::Fail(errors::Errorf("unknown environment type: {}", config.Env.Value()));
  }

  auto ids = getter_->GetAssetIDs(state, config);
  if (!ids) return errors::Fail(ids.error());
  state.tuningConfig.AssetsIds = std::move(*ids);
  return {};
}

}  // namespace tool
