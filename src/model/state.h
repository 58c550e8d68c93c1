// The state of one run, handed by reference to every stage and operation.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/interfaces.h"
#include "ports/aids.h"
#include "ports/output.h"

namespace model {

struct TuningConfig {
  // The protected assets, read once from the agent's rules policy at start.
  std::vector<std::string> AssetsIds;
};

using Clock = std::chrono::steady_clock;

struct State {
  // The terminal: every screen, report and message of the run is written
  // here. Set by start-up before anything runs; tests hand in a recorder.
  ports::Output* Out = nullptr;
  // What helps a person at a terminal (pager, progress, colour); start-up
  // makes it over Out. None by default: everything plain.
  ports::Aids* Aids = &ports::NoAids();
  bool AgentIsRunning = false;
  std::unique_ptr<TuningSvcConn> TuningCon;
  // When processing was last triggered; empty means never.
  std::optional<Clock::time_point> LastTuningTrigger;
  TuningConfig tuningConfig;
  // The monotonic clock; tests put a clock of their own here.
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };
  // Whether the run is stopping: its output can no longer reach anyone (a
  // reader that left, a full disk). Work under way polls it, from any thread,
  // and sends no further request. Start-up wires it to the run's
  // ports::RunStop; never by default.
  std::function<bool()> Stopping = [] { return false; };
};

}  // namespace model
