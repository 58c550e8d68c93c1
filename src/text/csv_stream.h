// CSV of any size taken a block of records at a time: the logs of one
// suggestion can run to gigabytes, and only about one piece of them is ever
// held at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "text/csv.h"
#include "text/text_sink.h"

namespace text {

// The size of the pieces that the streaming readers and writers work in.
inline constexpr size_t kStreamPiece = size_t{1} << 20;

// Reads CSV that arrives in pieces with the rules of ReadCsv and hands the
// records on as they complete: after each piece, the records it completed
// sit in one table (the block), which `take` sees once and which is emptied
// afterwards. The records, their order and the error messages are those of
// ReadCsv over the pieces joined.
class CsvBlocks {
 public:
  // Returns false to stop the reading; the taker keeps its own reason. The
  // taker may keep the records by swapping the block with a table of its
  // own; the block is emptied after it returns either way.
  using Take = std::function<bool(CsvTable& block)>;
  // A record longer than max_record bytes fails the reading (CsvReader).
  explicit CsvBlocks(Take take, size_t max_record = kMaxRecord);
  CsvBlocks(const CsvBlocks&) = delete;
  CsvBlocks& operator=(const CsvBlocks&) = delete;

  // False when the text cannot be read (error is set) or the taker stopped
  // (error is left as it was); every later call then fails the same way.
  bool Feed(std::string_view piece, std::string& error);
  // The end of the text: a last record without a line end is taken.
  bool Finish(std::string& error);
  // Records handed on so far.
  size_t Records() const { return records_; }
  // Whether the reading failed on a record longer than max_record.
  bool TooLarge() const { return reader_.TooLarge(); }

 private:
  bool Hand(bool read);
  CsvTable block_;
  CsvReader reader_;
  Take take_;
  size_t records_ = 0;
  bool stopped_ = false;
};

// Writes records as WriteCsv does, handing the text to sink in pieces of
// about `piece` bytes: the pieces joined are WriteCsv of all records taken.
class CsvPieceWriter {
 public:
  explicit CsvPieceWriter(TextSink sink, size_t piece = kStreamPiece);
  // Every record of the block; the sink's error stops the writing.
  errors::Status Take(const CsvTable& block);
  // Hands on what is still held; call once after the last block.
  errors::Status Finish();

 private:
  errors::Status Hand();
  TextSink sink_;
  size_t piece_;
  std::string out_;
};

}  // namespace text
