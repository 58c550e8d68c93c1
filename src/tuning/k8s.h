// The tuning connection in Kubernetes: finds the tuning pod, chooses a free
// local port, keeps a kubectl port-forward running in the background and
// checks on every use that it still listens.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "model/config.h"
#include "ports/output.h"
#include "tuning/adapter.h"
#include "tuning/shell_access.h"

namespace tuning {

inline constexpr int64_t PortForwardingUpperLimit = 9999;
inline constexpr int64_t PortForwardingLowerLimit = 9991;

class K8SAdapter : public Adapter {
 public:
  // out receives the lines that tell the operator why the forwarding could
  // not be checked.
  K8SAdapter(model::K8SConfig& config, IO& io, ports::Output& out);
  errors::Status Init() override;
  bool IsConnected() override;

  errors::Result<std::string> getPodNameTuning();
  errors::Result<std::string> getPodNamespace(const std::string& podName);
  errors::Result<int64_t> getValidPort();
  errors::Status handlePortForwarding(const std::string& podName);
  errors::Status validatePortForwarding(int64_t port);

  // The pause between checks of the forwarding; tests make it instant.
  std::function<void(std::chrono::milliseconds)> sleep;

 private:
  IO& IO_;
  ports::Output& out_;
  model::K8SConfig& config_;
};

std::unique_ptr<K8SAdapter> NewK8SAdapter(model::K8SConfig& config, IO& io, ports::Output& out);

}  // namespace tuning
