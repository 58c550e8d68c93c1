// CSV as the tuning service writes its request logs (comma separated,
// RFC 4180 quoting), held compactly: all field bytes in one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

class CsvTable {
 public:
  size_t Rows() const { return row_starts_.empty() ? 0 : row_starts_.size() - 1; }
  size_t Fields(size_t row) const { return row_starts_[row + 1] - row_starts_[row]; }
  std::string_view Field(size_t row, size_t col) const;
  // Appends one record; used by the reader and by tests.
  void AddRow(const std::vector<std::string_view>& fields);
  friend bool operator==(const CsvTable&, const CsvTable&) = default;

 private:
  friend struct CsvBuilder;
  std::string data_;
  std::vector<uint64_t> field_ends_;   // end offset of each field in data_
  std::vector<size_t> row_starts_{0};  // index into field_ends_ of each row's first field
};

// Reads the whole text. A record ends at a line feed (a carriage return
// before it is dropped); quoted fields may hold commas, line breaks and
// doubled quotes; a quote elsewhere is an error; every record must have as
// many fields as the first; empty lines are skipped. On failure returns false
// and sets error to the reader's message.
bool ReadCsv(std::string_view input, CsvTable& out, std::string& error);

// Writes every record, a line feed after each. A field is quoted when it holds
// a comma, a quote, CR or LF, begins with white space, or is exactly "\.".
void WriteCsv(const CsvTable& table, std::string& out);

}  // namespace text
