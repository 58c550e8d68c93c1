/*
 * Reaches the tuning pod in Kubernetes through shell commands: it finds the pod and its namespace,
 * picks a local port, starts kubectl port-forward in the background and polls lsof until kubectl
 * is seen listening. Init runs the whole chain and sets host_ last, so an empty host_ means that
 * no forwarding has come up yet. The pod name, namespace and port that are found go back into the
 * caller's config_, where later steps and later calls pick them up.
 */
#include "tuning/k8s.h"

#include <thread>

#include <fmt/format.h>

#include "logs/log.h"
#include "text/ascii.h"
#include "text/shell_quote.h"
#include "text/visible.h"

namespace tuning {

namespace {

// Together these bound the wait: 50 checks with 200 ms after each make 10 seconds of pauses, plus
// the time the lsof runs take.
constexpr int kForwardingChecks = 50;
constexpr std::chrono::milliseconds kForwardingCheckPause{200};
// What lsof says when nothing uses the port. It exits with a failure then,
// so this text is looked at before the shell error.
constexpr std::string_view kPortFree = "lsof: Internet address not located";
// Printed in the timeout line when the last probe ran without an error.
constexpr std::string_view kNoError = "<nil>";

// With -V lsof names what it was asked for and did not find; portIsFree depends on that text.
std::string portProbeCommand(int64_t port) { return fmt::format("sudo lsof -i:{} -V", port); }

bool portIsFree(const ports::ShellResult& probe) { return probe.out.find(kPortFree) != std::string::npos; }

// A probe that failed for another reason than a free port (lsof missing,
// sudo refusing): the operator sees it, the log keeps the details.
void reportFailedProbe(ports::Output& out, int64_t port, const ports::ShellResult& probe) {
  // Reads probe.err without a check, so call it only when the probe has an error.
  out.Print("got error: {} stdout: {} stderr: {}\n", probe.err->Plain(), probe.out, probe.errOut);
  logs::InfoLog.Print(fmt::format("Failed to get port details, port {}, err: {}", port, probe.err->Detailed()));
}

}  // namespace

// The config, io and out objects are kept by reference and must outlive the adapter.
K8SAdapter::K8SAdapter(model::K8SConfig& config, IO& io, ports::Output& out)
    : Adapter(""),
      sleep([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }),
      IO_(io),
      out_(out),
      config_(config) {}

errors::Status K8SAdapter::Init() {
  auto pod = getPodNameTuning();
  if (!pod) return errors::Fail(pod.error());
  if (auto forwarded = handlePortForwarding(*pod); !forwarded) return forwarded;
  // Built only now because getValidPort may have replaced config_.Port on the way.
  host_ = fmt::format("localhost:{}", config_.Port);
  return {};
}

// Asked before every use: the forwarding may have died since the last call.
bool K8SAdapter::IsConnected() {
  if (host_.empty()) return false;
  // When the forwarding is gone this does not answer at once: it goes through all the checks and
  // pauses before it returns false.
  return validatePortForwarding(config_.Port).has_value();
}

errors::Result<std::string> K8SAdapter::getPodNameTuning() {
  if (!config_.TuningPodName.empty()) return config_.TuningPodName;

  // All namespaces list the namespace first and the pod second; one
  // namespace lists the pod first.
  std::string command =
      config_.Namespace.empty()
          ? std::string("kubectl get pods -A | grep tuning | awk '{print $2}'")
          : fmt::format("kubectl get pods -n {} | grep tuning | awk '{{print $1}}'", text::ShellWord(config_.Namespace));
  auto found = IO_.ShellCmd(command);
  if (found.err) {
    return errors::Fail(errors::Wrapf(found.err, "pod not found: {}, stderr: {}", found.err->Plain(),
                                      text::VisibleOutput(found.errOut)));
  }

  std::string pod(text::TrimSpace(found.out));
  logs::InfoLog.Print(fmt::format("found tuning pod: {}\n", text::Visible(pod)));
  // Remembered, so the next call returns at the top without running kubectl.
  config_.TuningPodName = pod;
  return pod;
}

errors::Result<std::string> K8SAdapter::getPodNamespace(const std::string& podName) {
  if (!config_.Namespace.empty()) return config_.Namespace;

  auto found =
      IO_.ShellCmd(fmt::format("kubectl get pods -A | grep {} | awk '{{print $1}}'", text::ShellWord(podName)));
  if (found.err) {
    return errors::Fail(
        errors::Wrapf(found.err, "namespace for pod: {} not found. stderr: {}", text::Visible(podName),
                      text::VisibleOutput(found.errOut)));
  }

  std::string ns(text::TrimSpace(found.out));
  config_.Namespace = ns;
  logs::InfoLog.Print(fmt::format("found namespace: {}, of pod: {}\n", text::Visible(ns), text::Visible(podName)));
  return ns;
}

errors::Result<int64_t> K8SAdapter::getValidPort() {
  // Port 0 means that none was given, and the scan below starts directly.
  if (config_.Port != 0) {
    auto probe = IO_.ShellCmd(portProbeCommand(config_.Port));
    if (portIsFree(probe)) {
      logs::InfoLog.Print(fmt::format("provided port: {} is available", config_.Port));
      return config_.Port;
    }
    if (probe.err) {
      reportFailedProbe(out_, config_.Port, probe);
    } else {
      logs::InfoLog.Print("");
    }
  }

  // The lower limit itself is left out: with 9999 and 9991 the scan tries 9999 down to 9992, eight
  // ports.
  for (int64_t port = PortForwardingUpperLimit; port > PortForwardingLowerLimit; --port) {
    auto probe = IO_.ShellCmd(portProbeCommand(port));
    if (portIsFree(probe)) {
      logs::InfoLog.Print(fmt::format("Found free port to use, port: {}", port));
      // The kubectl command and host_ read the port from config_, not from the returned value.
      config_.Port = port;
      return port;
    }
    if (probe.err) reportFailedProbe(out_, port, probe);
  }
  return errors::Fail(errors::New("cannot find free port to use in given range"));
}

errors::Status K8SAdapter::handlePortForwarding(const std::string& podName) {
  if (auto port = getValidPort(); !port) return errors::Fail(port.error());
  auto ns = getPodNamespace(podName);
  if (!ns) return errors::Fail(ns.error());

  // The local port comes first and the pod's port second: 9999:80 carries localhost:9999 to port
  // 80 of the pod.
  auto started = IO_.ShellCmdBackground(fmt::format("kubectl port-forward {} -n {} {}:80", text::ShellWord(podName),
                                                    text::ShellWord(*ns), config_.Port));
  if (started.err) {
    logs::WarnLog.Print(fmt::format("{} {} {}", "failed to run port forwarding to pod: ", text::Visible(podName),
                                    text::VisibleOutput(started.errOut)));
    return errors::Fail(*started.err);
  }
  return validatePortForwarding(config_.Port);
}

// The forwarding listens once lsof shows kubectl on localhost:<port>.
errors::Status K8SAdapter::validatePortForwarding(int64_t port) {
  const std::string listening = fmt::format("localhost:{}", port);
  // Probed once before the loop, so a forwarding that already listens is accepted without a pause.
  auto probe = IO_.ShellCmd(portProbeCommand(port));
  for (int check = 0; check < kForwardingChecks; ++check) {
    // Both texts are needed: another program listening on the port would show the address but not
    // kubectl.
    if (probe.out.find(listening) != std::string::npos && probe.out.find("kubectl") != std::string::npos) {
      return {};
    }
    // Not final: lsof also fails while nothing uses the port yet, so the error is logged and the
    // port is probed again.
    if (probe.err) {
      logs::InfoLog.Print(fmt::format("Failed to get port details, port {}, err: {}", port, probe.err->Detailed()));
    }
    sleep(kForwardingCheckPause);
    probe = IO_.ShellCmd(portProbeCommand(port));
  }

  out_.Print("wait for port forwarding timeout. last error: {} stdout: {} stderr: {}\n",
             probe.err ? probe.err->Plain() : std::string(kNoError), probe.out, probe.errOut);
  // A last probe without an error means that lsof did list something on the port, so the message
  // has to be made here.
  if (probe.err) return errors::Fail(*probe.err);
  return errors::Fail(errors::Errorf("port forwarding is not listening on port {}", port));
}

std::unique_ptr<K8SAdapter> NewK8SAdapter(model::K8SConfig& config, IO& io, ports::Output& out) {
  return std::make_unique<K8SAdapter>(config, io, out);
}

}  // namespace tuning
