// Copies TCP connections both ways between their client and a target, on the
// calling thread: the stand-in kubectl port-forward uses it with no delay,
// the benchmarks' latency_proxy with a delay that stands for a slow hop.
#pragma once

#include <chrono>
#include <functional>

namespace sim {

// Connects to the target for one accepted client: a connected socket, or -1
// after saying why on standard error (the client is then closed).
using Dial = std::function<int()>;

// Accepts connections on the listening socket `listener` and relays each
// until both sides have ended, holding every piece read for `delay` before it
// is sent on. Runs until the process ends; returns 1 when accepting fails.
//
// One thread serves every connection, waking only for what arrives or falls
// due: a thread started per connection waits for a core of its own, which on
// a busy machine costs tens of milliseconds for every new connection. Every
// socket has TCP_NODELAY, so nothing waits for an acknowledgement. An end of
// data is passed on as a half-close after the same delay. At most 8 MiB wait
// per direction; beyond that the relay stops reading that side, and TCP's own
// flow control slows its sender.
int Relay(int listener, const Dial& dial, std::chrono::microseconds delay);

}  // namespace sim
