#include "tuning/container_address.h"

#include <fmt/format.h>

#include "text/ascii.h"
#include "text/shell_quote.h"
#include "text/visible.h"

namespace tuning {

namespace {

constexpr std::string_view kFindTuningContainer = "docker ps | grep lumeweave-tuning | awk '{print $1}'";
constexpr std::string_view kInspectAddresses =
    "docker inspect --format='{{range .NetworkSettings.Networks}}{{println .IPAddress}}{{end}}' ";

// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
constexpr std::string_view kNoAddress = "failed to find contaier {} ip address from: {}";

}  // namespace

ContainerAddress::ContainerAddress(const model::DockerConfig& conf, IO& io) : io_(io), address_(conf.TuningIP) {}

errors::Status ContainerAddress::Find() {
  if (!address_.empty()) return {};
  auto address = DetectTuningContainerIP();
  if (!address) return errors::Fail(address.error());
  address_ = std::move(*address);
  return {};
}

errors::Result<std::string> ContainerAddress::DetectTuningContainerIP() {
  auto found = io_.ShellCmd(kFindTuningContainer);
  if (found.err) {
    return errors::Fail(errors::Wrapf(found.err, "failed to get running tuning service. stderr: {}",
                                      text::VisibleOutput(found.errOut)));
  }

  // The container list goes to docker as one word whatever it holds: no
  // match leaves the name out, so docker refuses the inspect; several matches
  // make one name that docker does not know, so the inspect fails as well.
  std::string inspect = std::string(kInspectAddresses) + text::ShellWord(text::TrimLineEnds(found.out));
  auto inspected = io_.ShellCmd(inspect);
  if (inspected.err) {
    return errors::Fail(errors::Wrapf(inspected.err, "failed to inspect container {}. stderr: {}",
                                      text::VisibleOutput(found.out), text::VisibleOutput(inspected.errOut)));
  }

  // One address per network, possibly blank lines for networks without one.
  std::string_view addresses = text::TrimSpace(inspected.out);
  if (addresses.empty()) {
    return errors::Fail(errors::Errorf(kNoAddress, text::VisibleOutput(found.out), text::VisibleOutput(inspected.out)));
  }
  return std::string(addresses.substr(0, addresses.find('\n')));
}

std::unique_ptr<ContainerAddress> NewContainerAddress(const model::DockerConfig& conf, IO& io) {
  return std::make_unique<ContainerAddress>(conf, io);
}

}  // namespace tuning
