/*
 * Reads the rules policy out of the agent's container with docker exec and passes the text to
 * ParseRules. A container named in the config is used as it is; otherwise GetAssetIDs searches for
 * one and stores it in the config, so later calls skip the search.
 */
#include "agent/docker_getter.h"

#include <fmt/format.h>

#include "agent/parse_rules.h"
#include "agent/rules_report.h"
#include "text/ascii.h"
#include "text/shell_quote.h"
#include "text/visible.h"

namespace agent {
namespace {

// Unless the shell sets pipefail, the pipeline ends with awk's status, so a grep without a match
// gives empty output and not an error.
constexpr std::string_view kFindAgentContainer = "docker ps | grep tarngate/agent | awk '{print $1}'";

}  // namespace

errors::Result<std::vector<std::string>> DockerGetter::GetAssetIDs(model::State& /*state*/, model::Config& config) {
  if (config.docker.AgentContainer.empty()) {
    auto container = GetAgentContainer();
    if (!container) return errors::Fail(errors::Wrap(container.error(), "failed to get agent container"));
    // Kept even when empty: the next call then searches again.
    config.docker.AgentContainer = std::move(*container);
  }
  ports::ShellResult res = io_.ShellCmd(
      fmt::format("docker exec {} cat {}", text::ShellWord(config.docker.AgentContainer), kRulesPolicyPath));
  if (res.err) {
    return errors::Fail(errors::Wrapf(res.err, "failed to get agent rules policy from agent. stderr: {}",
                                      text::VisibleOutput(res.errOut)));
  }
  return ParseRules(res.out);
}

// The first column of every listed container that runs the agent image; empty
// when none runs.
errors::Result<std::string> DockerGetter::GetAgentContainer() {
  ports::ShellResult res = io_.ShellCmd(kFindAgentContainer);
  if (res.err) return errors::Fail(errors::Wrapf(res.err, "failed to detect agent container. stderr: {}",
                                                     text::VisibleOutput(res.errOut)));
  // awk ends the ID with a line break, which would otherwise become part of the quoted word in
  // docker exec.
  return std::string(text::TrimSpace(res.out));
}

std::unique_ptr<DockerGetter> NewDockerGetter(IO& io) { return std::make_unique<DockerGetter>(io); }

}  // namespace agent
