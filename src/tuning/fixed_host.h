// The tuning service's address when the agent runs embedded on the host:
// the one given, else TUNING_HOST.
#pragma once

#include <string>
#include <utility>

#include "tuning/address_source.h"

namespace tuning {

class FixedHost final : public AddressSource {
 public:
  explicit FixedHost(std::string host) : host_(std::move(host)) {}
  // Takes TUNING_HOST when no host was given.
  errors::Status Find() override;
  bool Usable() override { return !host_.empty(); }
  std::string Address() const override { return host_; }

 private:
  std::string host_;
};

}  // namespace tuning
