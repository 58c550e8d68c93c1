// The CSV reader on any text: it must not crash, the piecewise reader must
// agree with the one-shot one, and whatever it reads must survive being
// written and read again (but for the two changes the format itself makes:
// CR LF inside a quoted field reads as LF, and a record that is one empty
// field is written as an empty line, which reading skips). Read block by
// block, its records, its view and its CSV are those of the whole text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/csv.h"
#include "text/csv_stream.h"
#include "text/logs_view.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows ToRows(const text::CsvTable& t) {
  Rows rows(t.Rows());
  for (size_t r = 0; r < t.Rows(); ++r) {
    for (size_t c = 0; c < t.Fields(r); ++c) rows[r].emplace_back(t.Field(r, c));
  }
  return rows;
}

std::string WithoutCrBeforeLf(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  text::CsvTable table;
  std::string err;
  const bool ok = text::ReadCsv(in, table, err);

  // The same text in pieces of a size the input chooses.
  const size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 64;
  text::CsvTable pieces;
  std::string piece_err;
  bool piece_ok = true;
  {
    text::CsvReader reader(pieces, size);
    for (size_t at = 0; piece_ok && at < size; at += piece) piece_ok = reader.Feed(in.substr(at, piece), piece_err);
    if (piece_ok) piece_ok = reader.Finish(piece_err);
  }
  fuzz::Check(ok == piece_ok, "piecewise reading agrees on success");
  fuzz::Check(err == piece_err, "piecewise reading gives the same error");
  fuzz::Check(table == pieces, "piecewise reading gives the same table");

  // The same pieces block by block, as the kept logs are read back: the
  // records, the error, the view and the CSV written out in small pieces.
  text::CsvTable joined;
  std::string view, csv, block_err;
  auto keep = [](std::string& to) {
    return [&to](std::string_view p) -> errors::Status {
      to.append(p);
      return {};
    };
  };
  text::PrettyRowsStream view_out(keep(view), text::ViewForm::kObjects, piece);
  text::CsvPieceWriter csv_out(keep(csv), piece);
  text::CsvBlocks blocks([&](const text::CsvTable& block) {
    for (size_t r = 0; r < block.Rows(); ++r) joined.AddRow(block.Row(r));
    return view_out.Take(block).has_value() && csv_out.Take(block).has_value();
  });
  bool block_ok = true;
  for (size_t at = 0; block_ok && at < size; at += piece) block_ok = blocks.Feed(in.substr(at, piece), block_err);
  if (block_ok) block_ok = blocks.Finish(block_err) && view_out.Finish().has_value() && csv_out.Finish().has_value();
  fuzz::Check(ok == block_ok, "block reading agrees on success");
  fuzz::Check(err == block_err, "block reading gives the same error");
  if (ok) {
    fuzz::Check(table == joined, "the blocks join to the same table");
    fuzz::Check(blocks.Records() == table.Rows(), "the blocks count every record");
    fuzz::Check(view == text::PrettyRows(table), "the streamed view is the whole view");
    std::string whole_csv;
    text::WriteCsv(table, whole_csv);
    fuzz::Check(csv == whole_csv, "the streamed CSV is the whole CSV");
  }

  if (!ok) {
    fuzz::Check(!err.empty() && table.Rows() == 0, "a failed read names its error and leaves no rows");
    return 0;
  }
  for (size_t r = 0; r < table.Rows(); ++r) fuzz::Check(table.Fields(r) == table.Fields(0), "equal field counts");

  std::string written;
  text::WriteCsv(table, written);
  text::CsvTable back;
  fuzz::Check(text::ReadCsv(written, back, err), "written text reads back");
  Rows want;
  for (const auto& row : ToRows(table)) {
    if (row.size() == 1 && row[0].empty()) continue;
    auto& w = want.emplace_back();
    for (const std::string& f : row) w.push_back(WithoutCrBeforeLf(f));
  }
  fuzz::Check(ToRows(back) == want, "written text reads back to the same records");
  return 0;
}
