// Cost of one outside program as the tool runs it (io::RunShell): the guard
// process, the shell with its own process group, both pipes read to the end.
// The parts are measured beside it: the guard alone, and the shell spawned
// and collected without a guard. The process carries the tool's libraries
// (libcurl and what it pulls in), so a fork copies as large an address space
// as the tool's. A Kubernetes start runs five such programs before the first
// view.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "io/guard.h"
#include "io/run_shell.h"
#include "io/spawn.h"

namespace {

void BM_RunShell(benchmark::State& state) {
  for (auto _ : state) {
    auto result = io::RunShell("true");
    if (result.err) state.SkipWithError("the command failed");
  }
}
BENCHMARK(BM_RunShell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunShellPipeline(benchmark::State& state) {
  for (auto _ : state) {
    auto result = io::RunShell("echo a b | grep a | awk '{print $2}'");
    if (result.err || result.out != "b\n") state.SkipWithError("the pipeline failed");
  }
}
BENCHMARK(BM_RunShellPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuardStartStandDown(benchmark::State& state) {
  for (auto _ : state) {
    auto guard = io::Guard::Start();
    if (!guard) state.SkipWithError("no guard");
    guard->Watch(1 << 22);
    guard->StandDown();
  }
}
BENCHMARK(BM_GuardStartStandDown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpawnShellAlone(benchmark::State& state) {
  for (auto _ : state) {
    auto child = io::SpawnShell({.command = "true", .newGroup = true});
    if (!child) state.SkipWithError("no shell");
    int status = 0;
    io::Reap(child->pid, &status);
  }
}
BENCHMARK(BM_SpawnShellAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Keeps libcurl loaded, as it is in the tool.
[[maybe_unused]] static const char* const kCurl = curl_version();
