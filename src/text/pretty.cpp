#include "text/pretty.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "text/json.h"

namespace text {
namespace {

// One distinct column name: its member opening, written once for the whole
// table, and the columns that carry it, the last one first.
struct Key {
  std::string opening;  // `    "name": `
  size_t first_column;  // into the columns list
  size_t count;
};

}  // namespace

void AppendPrettyRows(const CsvTable& table, std::string& out) {
  if (table.Rows() < 2) return;
  const size_t width = table.Fields(0);
  std::vector<size_t> columns(width);
  std::iota(columns.begin(), columns.end(), size_t{0});
  // Sorting the header once serves every row: by name, and within one name
  // the later column first, since it wins when it has a value.
  std::sort(columns.begin(), columns.end(), [&](size_t a, size_t b) {
    const std::string_view ka = table.Field(0, a), kb = table.Field(0, b);
    return ka != kb ? ka < kb : a > b;
  });
  std::vector<Key> keys;
  size_t openings = 0;
  for (size_t i = 0; i < width; ++i) {
    const std::string_view name = table.Field(0, columns[i]);
    if (!keys.empty() && table.Field(0, columns[keys.back().first_column]) == name) {
      ++keys.back().count;
      continue;
    }
    Key k{"    ", i, 1};
    AppendJsonString(k.opening, name);
    k.opening += ": ";
    openings += k.opening.size() + 4;  // with quotes and ",\n" around the value
    keys.push_back(std::move(k));
  }

  const size_t data_rows = table.Rows() - 1;
  out.reserve(out.size() + table.Bytes() + table.Bytes() / 8 + data_rows * (openings + 8));
  for (size_t r = 1; r <= data_rows; ++r) {
    const size_t present = table.Fields(r);
    bool empty = true;
    for (const Key& k : keys) {
      for (size_t i = k.first_column; i < k.first_column + k.count; ++i) {
        const size_t col = columns[i];
        if (col >= present) continue;
        const std::string_view value = table.Field(r, col);
        if (value == "<nil>") continue;
        out += empty ? "{\n" : ",\n";
        empty = false;
        out += k.opening;
        AppendJsonString(out, value);
        break;
      }
    }
    out += empty ? "{}\n" : "\n}\n";
  }
}

std::string PrettyRows(const CsvTable& table) {
  std::string out;
  AppendPrettyRows(table, out);
  return out;
}

}  // namespace text
