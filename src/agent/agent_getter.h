// Reads the agent's rules policy and returns the asset IDs it protects.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/shell_access.h"
#include "model/config.h"
#include "model/interfaces.h"

namespace agent {

inline constexpr std::string_view kRulesPolicyPath = "/etc/qv/conf/rules/rules.policy";

// The getter for an agent installed on the host; owner of the policy parser.
class Adapter : public model::AgentGetter {
 public:
  explicit Adapter(IO& io) : io_(io) {}
  errors::Result<std::vector<std::string>> GetAssetIDs(model::State& state, model::Config& config) override;
  // The asset IDs of the policy text, in rule order, one trailing "/" removed.
  errors::Result<std::vector<std::string>> parseRules(std::string_view rulesRaw) const;

 protected:
  IO& io_;
};

std::unique_ptr<Adapter> NewAdapter(IO& io);

}  // namespace agent
