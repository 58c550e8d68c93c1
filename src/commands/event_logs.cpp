#include "commands/event_logs.h"

#include <exception>

#include <fmt/format.h>

#include "commands/json_array.h"
#include "operations/operations.h"
#include "text/logs_view.h"

namespace commands {
namespace {

constexpr size_t kPiece = size_t{1} << 20;

// The logs view's text in pieces of about kPiece bytes; each piece goes to
// put, which may refuse it.
template <typename Put>
errors::Status EachViewPiece(const text::CsvTable& table, Put&& put) {
  try {
    text::PrettyRowsWriter writer(table);
    std::string piece;
    piece.reserve(kPiece + kPiece / 4);
    while (!writer.Done()) {
      piece.clear();
      writer.AppendSome(piece, kPiece);
      if (auto st = put(piece); !st) return st;
    }
  } catch (const std::exception& e) {
    // Running out of memory is the one way the conversion can fail.
    return errors::Fail(errors::Errorf("Failed to pretty logs, err: {}", e.what()));
  }
  return {};
}

}  // namespace

errors::Result<EventLogs> EventLogs::Fetch(model::State& state, const model::TuneEvent& event) {
  auto table = operations::GetTuningEventLogs(state, event);
  if (!table) return errors::Fail(table.error());
  return EventLogs(std::move(*table));
}

errors::Status EventLogs::WriteView(Output& out) const {
  return EachViewPiece(table_, [&](std::string_view piece) { return out.Write(piece); });
}

errors::Status EventLogs::WriteJsonArray(Output& out) const {
  ObjectsToArray array;
  std::string text;
  text.reserve(kPiece + kPiece / 2);
  array.Start(text);
  auto st = EachViewPiece(table_, [&](std::string_view piece) {
    array.Feed(piece, text);
    auto written = out.Write(text);
    text.clear();
    return written;
  });
  if (!st) return st;
  array.Finish(text);
  return out.Write(text);
}

errors::Status EventLogs::WriteCsv(Output& out) const {
  std::string text;
  text.reserve(kPiece + kPiece / 4);
  for (size_t row = 0; row < table_.Rows();) {
    // Rows in batches of about kPiece bytes of the table.
    size_t end = row;
    for (size_t bytes = 0; end < table_.Rows() && bytes < kPiece; ++end) {
      for (size_t c = 0; c < table_.Fields(end); ++c) bytes += table_.Field(end, c).size() + 1;
    }
    text.clear();
    text::WriteCsvRows(table_, row, end, text);
    if (auto st = out.Write(text); !st) return st;
    row = end;
  }
  return {};
}

}  // namespace commands
