// Cost per record of the tuning records' text forms, and of decoding the
// tuning service's answers (as the tool decodes them, and through the YAML
// reader alone, for comparison in the same run).
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "model/decode.h"
#include "model/decode_paths.h"
#include "model/decode_stream.h"
#include "model/tuning.h"
#include "support/records.h"

namespace {

// The worked example with a full-length ID, a title that needs escapes and
// one metric more.
model::TuneEvent Event() {
  model::TuneEvent e = test_support::WorkedTuneEvent();
  e.ID = "f3a1c2d4-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
  e.EventTitle = "/api/login?next=/cart&x=<b>";
  e.Metrics.push_back({"events", 31});
  return e;
}

void BM_TuneEventString(benchmark::State& state) {
  const model::TuneEvent e = Event();
  for (auto _ : state) benchmark::DoNotOptimize(e.String());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TuneEventString);

void BM_TuneEventRepresent(benchmark::State& state) {
  const model::TuneEvent e = Event();
  for (auto _ : state) benchmark::DoNotOptimize(e.Represent());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TuneEventRepresent);

void BM_StatisticsString(benchmark::State& state) {
  const model::Statistics s = test_support::WorkedStatistics();
  for (auto _ : state) benchmark::DoNotOptimize(s.String());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatisticsString);

// A tuning answer as the service sends it: one JSON line of `events` events.
std::string TuningAnswer(int events) {
  std::string out = R"({"tuningEvents":[)";
  for (int i = 0; i < events; ++i) {
    if (i > 0) out += ',';
    out += fmt::format(
        R"({{"id":"e{:06}-5e6f-4a7b-8c9d-0e1f2a3b4c5d","eventTitle":"/api/items/{}","decision":"undecided",)"
        R"("eventType":"{}","severity":"{}","metrics":[{{"metric":"urls","count":{}}},)"
        R"({{"metric":"sources","count":{}}}],"attackTypes":["SQL Injection","Cross Site Scripting"],)"
        R"("extra":{{"ignored":true}}}})",
        i, i, i % 2 ? "url" : "parameterValue", i % 3 ? "High" : "Critical", i % 97, i % 13);
  }
  out += "]}";
  return out;
}

template <auto Decode>
void DecodeTuning(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const std::string answer = TuningAnswer(events);
  for (auto _ : state) {
    auto r = Decode(answer);
    if (!r || r->TuningEvents.size() != static_cast<size_t>(events)) state.SkipWithError("answer did not decode");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * events);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_DecodeTuningEvents(benchmark::State& state) { DecodeTuning<model::DecodeTuningEvents>(state); }
BENCHMARK(BM_DecodeTuningEvents)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DecodeTuningEventsYaml(benchmark::State& state) { DecodeTuning<model::decoding::YamlTuningEvents>(state); }
BENCHMARK(BM_DecodeTuningEventsYaml)->Arg(1000)->Unit(benchmark::kMillisecond);

// As a fetch decodes an answer: read as it arrives, in the pieces of 16 KiB
// that libcurl hands on, against a budget.
errors::Result<model::TuningEventsResponse> ReadInPieces(std::string_view answer) {
  model::TextSource source(answer, 16 * 1024);
  model::NoBudget budget;
  auto read = model::ReadTuningEvents(source, budget);
  if (read.verdict != model::StreamedAnswer<model::TuningEventsResponse>::Verdict::kDecoded) {
    return errors::Fail(errors::New("not decoded"));
  }
  return std::move(read.value);
}

void BM_ReadTuningEventsInPieces(benchmark::State& state) { DecodeTuning<ReadInPieces>(state); }
BENCHMARK(BM_ReadTuningEventsInPieces)->Arg(1000)->Unit(benchmark::kMillisecond);

constexpr const char* kStatisticsAnswer =
    R"({"assetid":"shop-frontend","status":"Running","elapsedtime":"1h","totalRequests":952,)"
    R"("criticalRequests":3,"highRequests":12,"uniqueUrls":87,"uniqueSources":41,"startupTime":1731513506,)"
    R"("legitimateRequests":930,"maliciousRequests":15,"readinessDisplayName":"Level 1",)"
    R"("recommendationDisplayName":"Continue"})";

void BM_DecodeStatistics(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(model::DecodeStatistics(kStatisticsAnswer));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStatistics);

void BM_DecodeStatisticsYaml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(model::decoding::YamlStatistics(kStatisticsAnswer));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStatisticsYaml);

}  // namespace
