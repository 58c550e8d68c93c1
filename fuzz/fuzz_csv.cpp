// The CSV reader on any text: it must not crash, the piecewise reader must
// agree with the one-shot one, and whatever it reads must survive being
// written and read again (but for the two changes the format itself makes:
// CR LF inside a quoted field reads as LF, and a record that is one empty
// field is written as an empty line, which reading skips).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/csv.h"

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
