// The logs view on any table, ragged ones included (rows shorter or longer
// than the header, duplicate or odd column names, any bytes): the text must
// be what a plain map-per-row conversion gives, in one piece or in pieces.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/csv.h"
#include "text/json.h"
#include "text/logs_view.h"

namespace {

// Each row: one map from column name to value, "<nil>" left out, the later
// column winning, then members in key order.
std::string Reference(const std::vector<std::vector<std::string_view>>& rows) {
  std::string out;
  for (size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string_view, std::string_view> m;
    for (size_t c = 0; c < rows[r].size() && c < rows[0].size(); ++c) {
      if (rows[r][c] != "<nil>") m[rows[0][c]] = rows[r][c];
    }
    if (m.empty()) {
      out += "{}\n";
      continue;
    }
    out += "{\n";
    bool first = true;
    for (const auto& [k, v] : m) {
      if (!first) out += ",\n";
      first = false;
      out += "    ";
      text::AppendJsonString(out, k);
      out += ": ";
      text::AppendJsonString(out, v);
    }
    out += "\n}\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const size_t budget = in.Byte();
  std::vector<std::vector<std::string_view>> rows;
  text::CsvTable table;
  while (!in.Empty() && rows.size() < 64) {
    auto& row = rows.emplace_back();
    const size_t fields = in.Byte() % 16;
    for (size_t f = 0; f < fields && !in.Empty(); ++f) {
      // A small choice of names and the "<nil>" marker make duplicates and
      // left-out values common.
      const uint8_t kind = in.Byte();
      if (kind < 32) {
        row.push_back("<nil>");
      } else if (kind < 64) {
        row.push_back(std::string_view("k").substr(0, kind & 1));
      } else {
        row.push_back(in.Text());
      }
    }
    table.AddRow(row);
  }
  const std::string whole = text::PrettyRows(table);
  fuzz::Check(whole == Reference(rows), "the text is the map-per-row conversion");

  text::PrettyRowsWriter writer(table);
  std::string joined;
  size_t calls = 0;
  bool more = !writer.Done();
  while (more) {
    more = writer.AppendSome(joined, budget);
    fuzz::Check(++calls <= rows.size(), "every piece holds at least one row");
  }
  fuzz::Check(joined == whole, "the pieces join to the whole text");
  return 0;
}
