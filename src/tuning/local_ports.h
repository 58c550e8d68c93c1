// The local ports a port forwarding may listen on, as the tool itself sees
// them: no outside program is asked, and no privilege is needed.
#pragma once

#include <cstdint>

#include "errors/error.h"

namespace tuning {

class LocalPorts {
 public:
  virtual ~LocalPorts() = default;
  // True when nothing listens on the port, false when something does;
  // an error when the port cannot be tried (out of range, not allowed).
  virtual errors::Result<bool> Free(int64_t port) = 0;
  // True when a connection to 127.0.0.1:port is accepted.
  virtual bool Accepts(int64_t port) = 0;
};

// The loopback of this host. A port is free when the tool can bind it the
// way kubectl will: on 127.0.0.1 with SO_REUSEADDR, so that a connection
// left in TIME_WAIT does not make it look busy; and, where the host has an
// IPv6 loopback, on ::1 too, since the forwarding listens there as well and
// a request to localhost may go there first.
LocalPorts& SystemLocalPorts();

}  // namespace tuning
