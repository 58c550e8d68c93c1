// Where the tuning service is reached: host:port, found the way the
// environment needs (a fixed host, a container's address, a local port that
// a forwarding listens on). The one HTTP client of the service is handed one.
#pragma once

#include <string>

#include "errors/error.h"

namespace tuning {

class AddressSource {
 public:
  virtual ~AddressSource() = default;
  // Finds the address; asked when Usable() says no.
  virtual errors::Status Find() = 0;
  // Asked before every use: whether Address() may be used now.
  virtual bool Usable() = 0;
  // host:port, empty while not found.
  virtual std::string Address() const = 0;
};

}  // namespace tuning
