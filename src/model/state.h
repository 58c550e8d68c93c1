// The state of one run, handed by reference to every stage and operation.
#pragma once

#include <chrono>
#include <cstddef>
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

// How a fetch over every asset runs (see operations/asset_pool.h).
struct FetchSettings {
  // Requests under way at once; 1 asks one asset after another. Start-up
  // takes it from TARN_GATE_PARALLEL.
  size_t parallel = 16;
  // Memory the records of one fetch may take, as record_cost.h counts it:
  // what the fetch keeps, and what assets done ahead of their turn hold
  // while they wait for it.
  size_t recordBytes = size_t{160} << 20;
  size_t aheadBytes = size_t{32} << 20;
};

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
  FetchSettings Fetching;
  // The monotonic clock; tests put a clock of their own here.
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };
  // Whether the run is stopping: its output can no longer reach anyone (a
  // reader that left, a full disk). Work under way polls it, from any thread,
  // and sends no further request; a fetch over every asset also wakes its
  // requests under way and ends at once. Start-up wires it to the run's
  // ports::RunStop; never by default.
  std::function<bool()> Stopping = [] { return false; };
};

}  // namespace model
