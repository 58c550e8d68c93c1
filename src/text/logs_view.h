// The logs view: every logged request of a logs table as an indented JSON
// object of column name to value.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "text/csv.h"
#include "text/text_sink.h"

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

// The member openings of the logs view for one header row, made once and
// used for every data row read under that header, from this table or any
// later block of the same text.
class PrettyKeys {
 public:
  // Asked between the slices of a long value whether to hand out's text
  // on (emptying out); false stops the writing.
  using Spill = std::function<bool(std::string& out)>;

  PrettyKeys(const CsvTable& table, size_t header_row);
  // Appends the object of one data row. With spill, a value of more than
  // 64 KiB is written a slice at a time and spill is asked after each, so
  // that a long value need not be held whole as text next to itself; the
  // text is the same. False when spill stopped the writing.
  bool AppendObject(const CsvTable& table, size_t row, std::string& out, const Spill* spill = nullptr) const;
  // Bytes of all openings with what goes around their values.
  size_t Openings() const { return openings_; }

 private:
  // One distinct column name: its member opening, written once for the
  // whole table, and the columns that carry it, the last one first.
  struct Key {
    std::string opening;  // `    "name": `
    size_t first_column;  // into columns_
    size_t count;
  };
  std::vector<size_t> columns_;
  std::vector<Key> keys_;
  size_t openings_ = 0;
};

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
  const CsvTable& table_;
  std::optional<PrettyKeys> keys_;
  size_t next_ = 1;  // the next row to write
  size_t end_ = 0;
};

// How the logs view's objects are joined: one after another, each ending
// its line (the view), or as the members of one JSON array: "[" on a line of
// its own, the objects separated by a comma at the end of an object's last
// line, and "]" on a line of its own (the command mode's JSON form).
enum class ViewForm { kObjects, kArray };

// The same text for records that arrive block by block (CsvBlocks), handed
// to sink in pieces of about `piece` bytes: the first record names the
// columns, every later one becomes an object. In the objects form the pieces
// joined are PrettyRows of all records taken.
class PrettyRowsStream {
 public:
  explicit PrettyRowsStream(TextSink sink, ViewForm form = ViewForm::kObjects, size_t piece = size_t{1} << 20);
  PrettyRowsStream(const PrettyRowsStream&) = delete;
  PrettyRowsStream& operator=(const PrettyRowsStream&) = delete;
  // Every record of the block; the sink's error stops the writing.
  errors::Status Take(const CsvTable& block);
  // Ends the text and hands on what is still held; call once after the last
  // block.
  errors::Status Finish();

 private:
  // Hands out_ to the sink, keeping its error.
  bool hand();
  TextSink sink_;
  ViewForm form_;
  size_t piece_;
  size_t objects_ = 0;
  std::optional<PrettyKeys> keys_;
  std::string out_;
  errors::Status handed_;
  PrettyKeys::Spill spill_;
};

}  // namespace text
