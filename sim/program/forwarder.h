// The stand-in of a port forwarding: listens on 127.0.0.1:LOCAL, says so on
// standard output in kubectl's words, and copies every TCP connection both
// ways to the target, until the process is killed. A taken port ends it at
// once, as it does the real one.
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
