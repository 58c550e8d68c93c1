// Whether the tuning service can be reached at all, asked without a request:
// start-up tells an operator at a terminal at once when it cannot, and why,
// instead of leaving it to the first menu entry.
#pragma once

#include <chrono>
#include <string_view>

#include "errors/error.h"

namespace tuning {

// Opens a connection to host ("host" or "host:port", port 80 by default) the
// way the requests do (through the proxy they would use) and closes it again
// without sending anything. The failure reads as the system's reason:
// "connection refused", "could not resolve host: tuning",
// "no connection within 5s".
errors::Status Reach(std::string_view host, std::chrono::milliseconds limit);

}  // namespace tuning
