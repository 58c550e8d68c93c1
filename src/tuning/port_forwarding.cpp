#include "tuning/port_forwarding.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "logs/log.h"
#include "text/ascii.h"
#include "text/shell_quote.h"
#include "text/visible.h"

namespace tuning {

namespace {

// A starting forwarding gets ten seconds to listen. It is looked at every
// 2 ms for the first 20 ms, for one that is up at once, and then every 10 ms:
// a look costs next to nothing, and every millisecond between kubectl's
// listening and our noticing it delays the first view. Whichever bound comes
// first ends the wait (the sum of the pauses bounds it when the pause is made
// instant).
constexpr std::chrono::seconds kReadyTime{10};
constexpr std::chrono::milliseconds kFirstPause{2};
constexpr int kFirstLooks = 10;
constexpr std::chrono::milliseconds kReadyPause{10};

std::chrono::milliseconds readyPause(int look) { return look < kFirstLooks ? kFirstPause : kReadyPause; }

// A port that could not even be tried (out of range, not allowed): the
// operator sees why it was passed over, the log keeps the details.
void reportUntried(ports::Output& out, int64_t port, const errors::Error& err) {
  out.Print("got error: {}\n", err.Plain());
  logs::InfoLog.Print(fmt::format("Failed to get port details, port {}, err: {}", port, err.Detailed()));
}

// kubectl's standard error as a part of a message: it comes from outside.
std::string shownErrOut(std::string_view errOut) { return text::Visible(text::TrimSpace(errOut)); }

}  // namespace

PortForwarding::PortForwarding(model::K8SConfig& config, IO& io, ports::Output& out, LocalPorts& ports)
    : sleep([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }),
      IO_(io),
      out_(out),
      config_(config),
      ports_(ports) {}

errors::Status PortForwarding::Find() {
  auto pod = FindTuningPod();
  if (!pod) return errors::Fail(pod.error());
  if (auto forwarded = StartForwarding(*pod); !forwarded) return forwarded;
  address_ = fmt::format("localhost:{}", config_.Port);
  return {};
}

// Asked before every use. Only our own kubectl counts: whatever else may
// listen on the port now, it is not our forwarding.
bool PortForwarding::Usable() {
  if (address_.empty()) return false;
  if (forwarding_ && forwarding_->Running()) return true;
  if (forwarding_) {
    logs::InfoLog.Print(fmt::format("port forwarding on port {} has ended, stderr: {}", config_.Port,
                                    shownErrOut(forwarding_->ErrOut())));
    stopForwarding();
  }
  return false;
}

errors::Result<std::string> PortForwarding::FindTuningPod() {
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
  config_.TuningPodName = pod;
  return pod;
}

errors::Result<std::string> PortForwarding::FindPodNamespace(const std::string& podName) {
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

errors::Result<int64_t> PortForwarding::ChoosePort() {
  if (config_.Port != 0) {
    auto free = ports_.Free(config_.Port);
    if (free && *free) {
      logs::InfoLog.Print(fmt::format("provided port: {} is available", config_.Port));
      return config_.Port;
    }
    if (!free) {
      reportUntried(out_, config_.Port, free.error());
    } else {
      logs::InfoLog.Print("");
    }
  }
  return scanFrom(PortForwardingUpperLimit);
}

// The first free port of the range, from `from` downwards.
errors::Result<int64_t> PortForwarding::scanFrom(int64_t from) {
  for (int64_t port = from; port > PortForwardingLowerLimit; --port) {
    auto free = ports_.Free(port);
    if (free && *free) {
      logs::InfoLog.Print(fmt::format("Found free port to use, port: {}", port));
      config_.Port = port;
      return port;
    }
    if (!free) reportUntried(out_, port, free.error());
  }
  return errors::Fail(errors::New("cannot find free port to use in given range"));
}

errors::Status PortForwarding::StartForwarding(const std::string& podName) {
  stopForwarding();  // one forwarding of ours at a time
  const int64_t given = config_.Port;
  auto port = ChoosePort();
  if (!port) return errors::Fail(port.error());
  bool scanned = *port != given;
  auto ns = FindPodNamespace(podName);
  if (!ns) return errors::Fail(ns.error());

  // The port is free now but not held: kubectl starts on it at once, and
  // should something take it first, kubectl ends and the next one is tried.
  for (;;) {
    auto started = IO_.ShellCmdBackground(fmt::format("kubectl port-forward {} -n {} {}:80", text::ShellWord(podName),
                                                      text::ShellWord(*ns), config_.Port));
    if (started.err) {
      logs::WarnLog.Print(fmt::format("{} {} {}", "failed to run port forwarding to pod: ", text::Visible(podName),
                                      text::VisibleOutput(started.errOut)));
      return errors::Fail(*started.err);
    }
    forwarding_ = std::move(started.process);
    Start outcome = awaitForwarding(config_.Port);
    if (outcome == Start::Ready) return {};

    std::string errOut = forwarding_ ? shownErrOut(forwarding_->ErrOut()) : std::string();
    stopForwarding();
    if (outcome == Start::NotReady) {
      return errors::Fail(errors::Errorf("port forwarding to pod: {} did not listen on port {} within {} seconds, "
                                         "stderr: {}",
                                         podName, config_.Port, kReadyTime.count(), errOut));
    }
    auto free = ports_.Free(config_.Port);
    if (!free || *free) {
      return errors::Fail(
          errors::Errorf("port forwarding to pod: {} ended before it was ready, stderr: {}", podName, errOut));
    }
    logs::InfoLog.Print(
        fmt::format("port {} was taken before the port forwarding could listen on it", config_.Port));
    // A port of the range is followed by the one below it; a given port by
    // the whole range.
    auto next = scanFrom(scanned ? config_.Port - 1 : PortForwardingUpperLimit);
    if (!next) return errors::Fail(next.error());
    scanned = true;
  }
}

// Ready once our kubectl says that it listens on the port and a connection
// there is accepted. Its own line is what tells that the listener is ours:
// something else that took the port first would accept connections too,
// while our kubectl is still on its way to failing.
PortForwarding::Start PortForwarding::awaitForwarding(int64_t port) {
  const std::string listening = fmt::format("Forwarding from 127.0.0.1:{} ", port);
  const auto deadline = std::chrono::steady_clock::now() + kReadyTime;
  std::chrono::milliseconds paused{0};
  for (int look = 0;; ++look) {
    if (!forwarding_ || !forwarding_->Running()) return Start::Ended;
    if (forwarding_->Out().find(listening) != std::string::npos && ports_.Accepts(port)) return Start::Ready;
    if (paused >= kReadyTime || std::chrono::steady_clock::now() >= deadline) return Start::NotReady;
    const auto pause = std::min(readyPause(look), kReadyTime - paused);
    sleep(pause);
    paused += pause;
  }
}

// Stops and collects our kubectl: one that ended is collected, one that
// never came up does not get to listen later.
void PortForwarding::stopForwarding() {
  if (forwarding_) forwarding_->Stop();
  forwarding_.reset();
}

std::unique_ptr<PortForwarding> NewPortForwarding(model::K8SConfig& config, IO& io, ports::Output& out,
                                                  LocalPorts& ports) {
  return std::make_unique<PortForwarding>(config, io, out, ports);
}

}  // namespace tuning
