// The stand-in of a port forwarding: listens on 127.0.0.1:LOCAL and copies
// every TCP connection both ways to the target, until the process is killed.
// Run under the name kubectl, the listening socket shows up in lsof as
// "kubectl ... TCP localhost:LOCAL (LISTEN)", as the real one does.
#pragma once

#include <string>
#include <vector>

#include "program/scenario.h"

namespace sim {

// `args` are the program's arguments; the last one of the form LOCAL:REMOTE
// (or a lone PORT) names the ports. Returns the exit status when the
// forwarding cannot start; otherwise it runs until the process is killed.
int RunForwarder(const Rule& rule, const std::vector<std::string>& args);

}  // namespace sim
