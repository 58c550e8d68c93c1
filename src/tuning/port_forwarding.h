// The tuning service's address in Kubernetes: finds the tuning pod, chooses
// a free local port and keeps its own kubectl port-forward running in the
// background. The address is usable while that kubectl runs; a port that
// something else listens on is never taken for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "model/config.h"
#include "ports/background.h"
#include "ports/output.h"
#include "tuning/address_source.h"
#include "tuning/local_ports.h"
#include "tuning/shell_access.h"

namespace tuning {

inline constexpr int64_t PortForwardingUpperLimit = 9999;
inline constexpr int64_t PortForwardingLowerLimit = 9991;

class PortForwarding final : public AddressSource {
 public:
  // out receives the lines that tell the operator why a port could not be
  // tried; ports is where the forwarding will listen.
  PortForwarding(model::K8SConfig& config, IO& io, ports::Output& out, LocalPorts& ports = SystemLocalPorts());
  // Finds the tuning pod and starts the forwarding to it.
  errors::Status Find() override;
  // Runs nothing: true while the forwarding's kubectl runs.
  bool Usable() override;
  // localhost:PORT once the forwarding has started.
  std::string Address() const override { return address_; }

  errors::Result<std::string> FindTuningPod();
  errors::Result<std::string> FindPodNamespace(const std::string& podName);
  // The port given with -port when it is free, else the first free one from
  // 9999 down to 9992.
  errors::Result<int64_t> ChoosePort();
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
  std::string address_;
  std::shared_ptr<ports::BackgroundProcess> forwarding_;  // the kubectl port-forward of ours
};

std::unique_ptr<PortForwarding> NewPortForwarding(model::K8SConfig& config, IO& io, ports::Output& out,
                                                  LocalPorts& ports = SystemLocalPorts());

}  // namespace tuning
