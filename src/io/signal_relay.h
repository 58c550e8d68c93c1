// Delivery of the stop signals to the watchers of background commands.
//
// The handler only writes the signal's number to a pipe; one relay thread
// reads it and wakes every subscriber, so each watcher stops its own command.
// Once installed (at the first subscription) the handler stays: from then on
// these signals no longer end the process by their default action.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>

namespace io {

// Interrupt, termination, the terminal closing and the quit key: each one
// means the operator wants the tool gone, so each stops the background
// commands before the tool ends.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installs the handler and the relay thread on first use. Returns 0 when the
// relay could not be set up (the signals then keep their default action).
uint64_t SubscribeToStopSignals(std::function<void()> wake);
void Unsubscribe(uint64_t id);
// Whether a stop signal has arrived since the handler was installed.
bool StopSignalSeen();

}  // namespace io
