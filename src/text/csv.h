// CSV as the tuning service writes its request logs (comma separated,
// RFC 4180 quoting), held compactly: all field bytes in one buffer, and for
// each field only where it ends, so a large logs answer costs little more
// than its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The most text one record may take. The logs are read a block at a time so
// that only a few records are held at once; a record is held whole, and
// while it is turned into text a few times over, so one without a bound
// (a service that logs a gigabyte in one field) would cost gigabytes. A
// larger record is refused with a message that says so.
inline constexpr size_t kMaxRecord = size_t{16} << 20;

class CsvTable {
 public:
  size_t Rows() const { return row_starts_.size() - 1; }
  size_t Fields(size_t row) const { return row_starts_[row + 1].field - row_starts_[row].field; }
  // Inline: the conversions of large tables call it for every field.
  std::string_view Field(size_t row, size_t col) const {
    const RowStart& rs = row_starts_[row];
    const size_t idx = rs.field + col;
    const uint32_t begin = col == 0 ? 0 : field_ends_[idx - 1];
    return std::string_view(data_.data() + rs.byte + begin, field_ends_[idx] - begin);
  }
  std::vector<std::string_view> Row(size_t row) const;
  // Bytes of all fields together.
  size_t Bytes() const { return data_.size(); }
  // Appends one record; used by the reader and by tests.
  void AddRow(const std::vector<std::string_view>& fields);
  // Drops every record but keeps the memory, for a reader that hands its
  // records on a block at a time and reuses one table for all blocks.
  void Clear();
  friend bool operator==(const CsvTable&, const CsvTable&) = default;

 private:
  friend struct CsvBuilder;
  friend class CsvReader;
  struct RowStart {
    uint64_t field = 0;  // index into field_ends_ of the row's first field
    uint64_t byte = 0;   // offset in data_ of the row's first byte
    friend bool operator==(const RowStart&, const RowStart&) = default;
  };
  std::string data_;
  std::vector<uint32_t> field_ends_;     // end of each field, counted from its row's first byte
  std::vector<RowStart> row_starts_{{}};  // one per row, and one past the last
};

// Reads the whole text. A record ends at a line feed (a carriage return
// before it is dropped); quoted fields may hold commas, line breaks (CR LF
// inside quotes reads as LF) and doubled quotes; a quote elsewhere in a
// field, or text after a closing quote, is an error, as is a quoted field
// left open; every record must have as many fields as the first; empty lines
// are skipped; blanks are kept; a record whose text is longer than
// max_record bytes is an error. On failure returns false, leaves out empty
// and sets error to a message naming the line (and column).
bool ReadCsv(std::string_view input, CsvTable& out, std::string& error, size_t max_record = kMaxRecord);

// The same reading for text that arrives in pieces (a large file read a
// block at a time): the table grows record by record, so the whole text
// never has to be held next to it. Only an unfinished last record is kept
// back until its rest arrives. Records, rules and error messages are those
// of ReadCsv over the pieces joined. The table must outlive the reader; it
// is emptied at the start, and again when reading fails. A record is never
// held past max_record bytes: one that grows longer fails the reading as
// soon as it does, before the rest of it arrives.
class CsvReader {
 public:
  // expected_bytes, when known (a file's size), reserves the table's text
  // at once instead of growing it step by step.
  explicit CsvReader(CsvTable& out, size_t expected_bytes = 0, size_t max_record = kMaxRecord);
  // Takes the next piece. After a failure every later call fails with the
  // same error.
  bool Feed(std::string_view piece, std::string& error);
  // The end of the text: a last record without a line end is taken.
  bool Finish(std::string& error);
  // Whether the reading failed on a record longer than max_record.
  bool TooLarge() const { return too_large_; }

 private:
  bool Parse(bool final, std::string& error);
  bool Fail(std::string message, std::string& error);
  CsvTable& table_;
  std::string pending_;       // bytes from the start of an unfinished record
  size_t expected_bytes_;
  size_t retry_at_ = 0;       // pending size worth parsing again
  size_t line_feeds_ = 0;     // line feeds already taken, before pending_
  size_t expected_fields_ = 0;
  size_t max_record_;
  bool too_large_ = false;
  std::string failure_;
};

// Writes every record, a line feed after each. A field is quoted when it holds
// a comma, a quote, CR or LF, begins with white space, or is exactly "\.";
// quotes inside are doubled; an empty field is written as nothing.
void WriteCsv(const CsvTable& table, std::string& out);
// The same for the rows first..end-1 only, for a writer that hands the text
// on in pieces; the pieces joined are WriteCsv of the table.
void WriteCsvRows(const CsvTable& table, size_t first, size_t end, std::string& out);
// One record of the table as WriteCsv writes it, its line feed included.
void AppendCsvRow(const CsvTable& table, size_t row, std::string& out);

// For the large buffers of tables and texts made from them: asks the system
// to back the bytes with huge pages where it can, which spares most of the
// cost of touching a large fresh buffer for the first time (on some virtual
// machines most of the cost of building it). A hint only, that changes no
// content; buffers of a few megabytes or less are left alone.
void AdviseLargeBuffer(const void* data, size_t bytes);

}  // namespace text
