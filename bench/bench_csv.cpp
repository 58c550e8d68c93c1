// Throughput of the logs path: reading the service's CSV answer, writing the
// export file, and turning the table into the indented JSON of the logs view.
// Bytes processed are those of the CSV text in every case, so the figures
// compare directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "log_table.h"
#include "text/csv.h"
#include "text/logs_view.h"

namespace {

constexpr size_t kTableBytes = 20 << 20;
constexpr size_t kPiece = 1 << 20;

const std::string& LogsCsv() {
  static const std::string csv = bench::MakeLogsCsv(kTableBytes);
  return csv;
}

const text::CsvTable& LogsTable() {
  static const text::CsvTable table = [] {
    text::CsvTable t;
    std::string err;
    if (!text::ReadCsv(LogsCsv(), t, err)) std::fprintf(stderr, "generated table does not read: %s\n", err.c_str());
    return t;
  }();
  return table;
}

void Counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LogsCsv().size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (LogsTable().Rows() - 1)));
}

void BM_ReadCsv(benchmark::State& state) {
  const std::string& csv = LogsCsv();
  std::string err;
  for (auto _ : state) {
    text::CsvTable t;
    if (!text::ReadCsv(csv, t, err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(t);
  }
  Counters(state);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

// The reader fed a block at a time, as the whole-process conversion reads a file.
void BM_ReadCsvPieces(benchmark::State& state) {
  const std::string_view csv = LogsCsv();
  std::string err;
  for (auto _ : state) {
    text::CsvTable t;
    text::CsvReader reader(t, csv.size());
    for (size_t at = 0; at < csv.size(); at += kPiece) reader.Feed(csv.substr(at, kPiece), err);
    if (!reader.Finish(err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(t);
  }
  Counters(state);
}
BENCHMARK(BM_ReadCsvPieces)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State& state) {
  const text::CsvTable& t = LogsTable();
  for (auto _ : state) {
    std::string out;
    text::WriteCsv(t, out);
    benchmark::DoNotOptimize(out);
  }
  Counters(state);
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

// The logs view as the tool shows it: the whole text at once.
void BM_PrettyRows(benchmark::State& state) {
  const text::CsvTable& t = LogsTable();
  size_t out_bytes = 0;
  for (auto _ : state) {
    std::string out = text::PrettyRows(t);
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  Counters(state);
  state.counters["json_MB"] = static_cast<double>(out_bytes) / 1e6;
}
BENCHMARK(BM_PrettyRows)->Unit(benchmark::kMillisecond);

// The same text in 1 MB pieces through one reused buffer.
void BM_PrettyRowsPieces(benchmark::State& state) {
  const text::CsvTable& t = LogsTable();
  std::string out;
  out.reserve(2 * kPiece);
  for (auto _ : state) {
    text::PrettyRowsWriter w(t);
    bool more = true;
    while (more) {
      out.clear();
      more = w.AppendSome(out, kPiece);
      benchmark::DoNotOptimize(out.data());
    }
  }
  Counters(state);
}
BENCHMARK(BM_PrettyRowsPieces)->Unit(benchmark::kMillisecond);

}  // namespace
