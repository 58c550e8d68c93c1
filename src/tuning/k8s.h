// The tuning connection in Kubernetes: finds the tuning pod, chooses a free
// local port and keeps its own kubectl port-forward running in the
// background. The forwarding counts as up while that kubectl runs; a port
// that something else listens on is never taken for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "model/config.h"
#include "ports/background.h"
#include "ports/output.h"
#include "tuning/service_client.h"
#include "tuning/local_ports.h"
#include "tuning/shell_access.h"

namespace tuning {

inline constexpr int64_t PortForwardingUpperLimit = 9999;
inline constexpr int64_t PortForwardingLowerLimit = 9991;

class K8SAdapter : public ServiceClient {
 public:
  // out receives the lines that tell the operator why a port could not be
  // tried; ports is where the forwarding will listen.
  K8SAdapter(model::K8SConfig& config, IO& io, ports::Output& out, LocalPorts& ports = SystemLocalPorts());
  errors::Status Init() override;
  // Runs nothing: true while the forwarding's kubectl runs.
  bool IsConnected() override;

  errors::Result<std::string> getPodNameTuning();
  errors::Result<std::string> getPodNamespace(const std::string& podName);
  // The port given with -port when it is free, else the first free one from
  // 9999 down to 9992.
  errors::Result<int64_t> getValidPort();
  // Starts our kubectl port-forward to the pod (stopping one of ours that
  // runs) and waits until it listens. At the end of the run the teardown of
  // the background commands stops it (io::Console::TearDown).
  errors::Status StartForwarding(const std::string& podName);

  // The pause between looks at a starting forwarding; tests make it instant.
  std::function<void(std::chrono::milliseconds)> sleep;

 private:
  enum class Start { Ready, Ended, NotReady };

  errors::Result<int64_t> scanFrom(int64_t port);
  Start awaitForwarding(int64_t port);
  void stopForwarding();

  IO& IO_;
  ports::Output& out_;
  model::K8SConfig& config_;
  LocalPorts& ports_;
  std::shared_ptr<ports::BackgroundProcess> forwarding_;  // the kubectl port-forward of ours
};

std::unique_ptr<K8SAdapter> NewK8SAdapter(model::K8SConfig& config, IO& io, ports::Output& out,
                                          LocalPorts& ports = SystemLocalPorts());

}  // namespace tuning
