// The logs view: every logged request of a logs table as an indented JSON
// object of column name to value.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/csv.h"

namespace text {

// The first row of the table names the columns; each further row becomes
// one object: keys in ascending byte order, four blanks of indentation,
// braces on lines of their own, a line end after the object, keys and values
// escaped as JSON strings are. A field that is exactly "<nil>" is left out;
// of columns with the same name the last present value wins; a row shorter
// than the header uses the fields it has, and fields past the header (which
// have no name) are left out. An object without members is "{}". A table of
// only a header, or of nothing, gives no text.
void AppendPrettyRows(const CsvTable& table, std::string& out);
std::string PrettyRows(const CsvTable& table);

// The same text in pieces, for a caller that writes it out as it goes
// instead of holding all of it: the pieces joined are PrettyRows of the
// table. The table must outlive the writer and stay unchanged.
class PrettyRowsWriter {
 public:
  explicit PrettyRowsWriter(const CsvTable& table);
  // Appends the objects of the next rows, whole and at least one, until out
  // has grown by at least `budget` bytes or no row is left; returns whether
  // rows are left.
  bool AppendSome(std::string& out, size_t budget);
  bool Done() const { return next_ >= end_; }
  // A generous size of the text of the rows not yet written.
  size_t EstimatedSize() const;

 private:
  // One distinct column name: its member opening, written once for the
  // whole table, and the columns that carry it, the last one first.
  struct Key {
    std::string opening;  // `    "name": `
    size_t first_column;  // into columns_
    size_t count;
  };
  void AppendRow(size_t row, std::string& out) const;
  const CsvTable& table_;
  std::vector<size_t> columns_;
  std::vector<Key> keys_;
  size_t openings_ = 0;  // bytes of all openings with what goes around a value
  size_t next_ = 1;      // the next row to write
  size_t end_ = 0;
};

}  // namespace text
